import { useState } from "react";

import type { CellEdit } from "../../api/types";
import { CellEditDialog, ExtraFieldDialog, FieldDialog, PriceDialog } from "../apply/dialogs";
import type { ColumnTitles } from "../apply/dialogs/cellEdits";
import type { BulkKind } from "../catalogue/CatalogueGrid";
import { CategoryDialog } from "../categories/CategoryDialog";
import { DuplicateDialog } from "../categories/DuplicateDialog";
import { TextsDialog } from "../categories/TextsDialog";
import { NewCampaignDialog } from "../promos/NewCampaignDialog";
import { CombosDialog } from "../combinations/CombosDialog";
import { GenerateDialog } from "../combinations/GenerateDialog";
import { ProductCard, type CardDialogKind } from "../product/ProductCard";

/** A dialog or card opened over the workspace. */
export type DialogRequest =
  | { kind: BulkKind; ids: number[] }
  | { kind: "cells"; title: string; edits: CellEdit[]; columnTitles?: ColumnTitles }
  | { kind: "product"; id: number };

interface Props {
  request: DialogRequest;
  /** The open shop's profile (product thumbnails). */
  profileId: string;
  onClose: () => void;
  /** After every apply or undo: the grid's rows are fetched again. */
  onApplied: () => void;
}

export function DialogHost({ request, profileId, onClose, onApplied }: Props) {
  switch (request.kind) {
    case "product":
      return <ProductSlot id={request.id} profileId={profileId} onClose={onClose} onApplied={onApplied} />;
    case "price":
      return <PriceDialog ids={request.ids} onClose={onClose} onApplied={onApplied} />;
    case "active":
    case "stock":
    case "value":
      return <FieldDialog kind={request.kind} ids={request.ids} onClose={onClose} onApplied={onApplied} />;
    case "extra":
      return <ExtraFieldDialog ids={request.ids} onClose={onClose} onApplied={onApplied} />;
    case "categories":
      return <CategoryDialog ids={request.ids} onClose={onClose} onApplied={onApplied} />;
    case "texts":
      return <TextsDialog ids={request.ids} onClose={onClose} onApplied={onApplied} />;
    case "duplicate":
    case "copyImages":
      return (
        <DuplicateDialog
          form={request.kind}
          ids={request.ids}
          profileId={profileId}
          onClose={onClose}
          onApplied={onApplied}
        />
      );
    case "promo":
      return <NewCampaignDialog ids={request.ids} onClose={onClose} onApplied={onApplied} />;
    case "combinations":
      return <GenerateDialog productId={request.ids[0] ?? 0} onClose={onClose} onApplied={onApplied} />;
    case "combos":
      return <CombosDialog ids={request.ids} profileId={profileId} onClose={onClose} onApplied={onApplied} />;
    case "cells":
      return (
        <CellEditDialog
          title={request.title}
          edits={request.edits}
          columnTitles={request.columnTitles}
          onClose={onClose}
          onApplied={onApplied}
        />
      );
  }
}

/**
 * The product card and the bulk dialog it opened on its product. The dialog
 * sits beside the card, not inside it, and every apply made from it raises
 * the card's revision so that the card reads the product again.
 */
function ProductSlot({ id, profileId, onClose, onApplied }: { id: number } & Omit<Props, "request">) {
  const [revision, setRevision] = useState(0);
  const [sub, setSub] = useState<CardDialogKind | null>(null);
  return (
    <>
      <ProductCard
        productId={id}
        revision={revision}
        profileId={profileId}
        onClose={onClose}
        onChanged={onApplied}
        onOpenDialog={setSub}
      />
      {sub && (
        <DialogHost
          request={{ kind: sub, ids: [id] }}
          profileId={profileId}
          onClose={() => setSub(null)}
          onApplied={() => {
            setRevision((value) => value + 1);
            onApplied();
          }}
        />
      )}
    </>
  );
}
