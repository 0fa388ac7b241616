/**
 * DuplicateDialog: duplicate the selected products, or copy all images of
 * one source product onto them.
 */

import "./duplicate.css";

import { useEffect, useState } from "react";

import { commands } from "../../api/client";
import { thumbnailUrl } from "../../api/thumbnails";
import type { GridRow, UndoPreview } from "../../api/types";
import { ApplyFlow } from "../apply/ApplyFlow";
import { useApplyFlow, useLivePreview } from "../apply/hooks";
import { formatInteger, plural } from "../../format";
import { Alert, Check } from "../apply/dialogs/parts";

const PREVIEW_DELAY_MS = 200;

export interface DuplicateDialogProps {
  form: "duplicate" | "copyImages";
  ids: number[];
  /** The open shop's profile: the found products' thumbnails. */
  profileId: string;
  onClose: () => void;
  onApplied?: () => void;
}

type DuplicateOp = { nameSuffix: string; referenceSuffix: string; images: boolean } | { source: number };

export function DuplicateDialog({ form, ids, profileId, onClose, onApplied }: DuplicateDialogProps) {
  const flow = useApplyFlow(onApplied);
  const [nameSuffix, setNameSuffix] = useState(" (copie)");
  const [referenceSuffix, setReferenceSuffix] = useState("-COPIE");
  const [images, setImages] = useState(true);
  const [search, setSearch] = useState("");
  const [found, setFound] = useState<GridRow[]>([]);
  const [source, setSource] = useState<GridRow | null>(null);

  useEffect(() => {
    if (form !== "copyImages" || source !== null || search.trim().length < 2) {
      setFound([]);
      return;
    }
    const timer = setTimeout(() => {
      commands
        .catalogQuery({
          search: search.trim(),
          active: null,
          quick: null,
          category: null,
          sort: null,
          desc: false,
          offset: 0,
          limit: 8,
        })
        .then(
          (page) => setFound(page.rows),
          () => setFound([]),
        );
    }, 200);
    return () => clearTimeout(timer);
  }, [form, search, source]);

  const op: DuplicateOp | null =
    form === "duplicate" ? { nameSuffix, referenceSuffix, images } : source ? { source: source.id } : null;
  const preview = useLivePreview(
    (value: DuplicateOp): Promise<UndoPreview> =>
      "source" in value
        ? commands.productsCopyImagesPreview(ids, value.source)
        : commands.productsDuplicatePreview(ids, value.nameSuffix, value.referenceSuffix, value.images),
    op,
    flow.stage.kind === "edit",
    { delayMs: PREVIEW_DELAY_MS },
  );
  const plan = preview.value;
  const count = plan ? plan.lines : form === "duplicate" ? ids.length : 0;
  const s = plural(ids.length);

  const body =
    form === "duplicate" ? (
      <>
        <div className="note small">
          Chaque produit est copié comme par « Dupliquer » du back-office : déclinaisons, catégories, caractéristiques,
          prix spécifiques, accessoires. Les copies sont <b>désactivées</b>, sans stock ni EAN.
        </div>
        <label className="field">
          <span className="field-label">Ajouté au nom</span>
          <input type="text" value={nameSuffix} onChange={(e) => setNameSuffix(e.target.value)} />
        </label>
        <label className="field">
          <span className="field-label">Ajouté à la référence</span>
          <input
            type="text"
            placeholder="Vide = même référence"
            value={referenceSuffix}
            onChange={(e) => setReferenceSuffix(e.target.value)}
          />
        </label>
        <Check label="Copier aussi les images" checked={images} onChange={setImages} />
      </>
    ) : (
      <>
        <div className="note small">
          Toutes les images du produit source sont ajoutées à la fin de celles des produits sélectionnés. Relancer la
          même copie n'ajoute rien de plus.
        </div>
        <label className="field">
          <span className="field-label">Produit source</span>
          <input
            type="text"
            placeholder="Référence, nom ou EAN"
            value={search}
            onChange={(e) => {
              setSearch(e.target.value);
              setSource(null);
            }}
          />
        </label>
        {source === null && found.length > 0 && (
          <div role="group" aria-label="Produits trouvés">
            {found.map((row) => (
              <button
                key={row.id}
                type="button"
                className="opt"
                onClick={() => {
                  setSource(row);
                  setSearch(`${row.reference} · ${row.name}`);
                }}
              >
                {row.imageId > 0 ? (
                  <img className="dup-thumb" src={thumbnailUrl(profileId, row.imageId)} alt="" />
                ) : (
                  <span className="dup-thumb" />
                )}
                <span className="mono">{row.reference}</span> {row.name}
              </button>
            ))}
          </div>
        )}
        {source !== null && ids.includes(source.id) && (
          <Alert look="warn">Le produit source est dans la sélection : il est ignoré.</Alert>
        )}
      </>
    );

  return (
    <ApplyFlow
      flow={flow}
      title={form === "duplicate" ? "Dupliquer" : "Copier les images d'un produit"}
      subtitle={`${formatInteger(ids.length)} produit${s} sélectionné${s} · annulable depuis le Journal`}
      size="dlg-sm one-col"
      form={body}
      preview={preview.error !== null ? <Alert look="err">{preview.error}</Alert> : null}
      note={plan ? plan.label : form === "copyImages" && source === null ? "Choisissez le produit source" : "…"}
      planId={plan && preview.current && !preview.loading ? plan.planId : null}
      changes={plan?.lines ?? 0}
      typedConfirmation={false}
      applyLabel={
        form === "duplicate"
          ? `Dupliquer ${formatInteger(count)} produit${plural(count)}`
          : `Copier vers ${formatInteger(count)} produit${plural(count)}`
      }
      onClose={onClose}
    />
  );
}
