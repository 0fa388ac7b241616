/**
 * The customers-by-product tab: who bought one product (or one of its
 * combinations) in a period, with figures, the e-mails, an export and the
 * membership dialog for those customers.
 *
 * Props: `groups` (names of the default groups), `onOpenCustomer`,
 * `onOpenOrder`, `onMembership` (opens the membership dialog with ids).
 */

import { useEffect, useState } from "react";

import { commands } from "../../api/client";
import type { GridRow, NamedRef } from "../../api/types";
import { formatInteger, formatLongDate } from "../../format";
import { useAsyncAction } from "../../state/asyncAction";
import { Kpi } from "../apply/dialogs/parts";
import { copyText } from "../../state/clipboard";
import { DateField } from "../../ui/DateField";
import {
  buyerFigures,
  buyersCountText,
  buyersCsv,
  buyersCsvName,
  combinationLabels,
  defaultPeriod,
  targetLines,
  type ProductBuyer,
} from "./byProduct";
import { CopyEmailsButton } from "./CopyEmailsButton";
import { groupName } from "./rules";

interface Props {
  groups: NamedRef[];
  onOpenCustomer: (id: number) => void;
  onOpenOrder: (id: number) => void;
  onMembership: (ids: number[]) => void;
}

type Product = Pick<GridRow, "id" | "reference" | "name">;

const SEARCH_DELAY_MS = 200;

export function ByProductTab({ groups, onOpenCustomer, onOpenOrder, onMembership }: Props) {
  const [search, setSearch] = useState("");
  const [found, setFound] = useState<Product[]>([]);
  const [product, setProduct] = useState<Product | null>(null);
  const [combinations, setCombinations] = useState<Array<{ id: number; label: string }>>([]);
  const [attributeId, setAttributeId] = useState(0);
  const [period, setPeriod] = useState(() => defaultPeriod(Date.now()));
  const [validOnly, setValidOnly] = useState(true);
  const [lines, setLines] = useState<ProductBuyer[] | null>(null);
  const [selected, setSelected] = useState<Set<number>>(new Set());
  const [copied, setCopied] = useState<number | null>(null);

  // Product search, after a short quiet delay.
  useEffect(() => {
    const text = search.trim();
    if (text === "" || text === product?.name) return;
    let live = true;
    const timer = setTimeout(() => {
      commands
        .catalogQuery({
          search: text,
          active: null,
          quick: null,
          category: null,
          sort: null,
          desc: false,
          offset: 0,
          limit: 8,
        })
        .then(
          (page) => live && setFound(page.rows),
          () => live && setFound([]),
        );
    }, SEARCH_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [search, product]);

  // A new product: its combinations.
  useEffect(() => {
    setAttributeId(0);
    setCombinations([]);
    if (!product) return;
    let live = true;
    commands.combinationsInfo(product.id).then(
      (info) => live && setCombinations(combinationLabels(info)),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [product]);

  const load = useAsyncAction(async (id: number, attribute: number, from: string, to: string, valid: boolean) => {
    const answer = (await commands.customersByProduct(id, attribute, from, to, valid)) as { items?: ProductBuyer[] };
    setLines(answer.items ?? []);
  });
  const { run: loadBuyers } = load;
  useEffect(() => {
    setSelected(new Set());
    setCopied(null);
    setLines(null);
    if (product) void loadBuyers(product.id, attributeId, period.from, period.to, validOnly);
  }, [product, attributeId, period, validOnly, loadBuyers]);

  const exporter = useAsyncAction((name: string, content: string) => commands.saveExport(name, content));
  const copy = useAsyncAction(async (emails: string[]) => {
    setCopied(null);
    await copyText(emails.join(", "));
    setCopied(emails.length);
  });

  const shown = lines ?? [];
  const targets = targetLines(shown, selected);
  const figures = buyerFigures(shown);
  const error = load.error ?? exporter.error ?? copy.error;

  function toggle(id: number) {
    setCopied(null);
    setSelected((old) => {
      const next = new Set(old);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  }

  return (
    <div className="by-product">
      <div className="customers-bar">
        <div className="product-search">
          <input
            className="search"
            type="search"
            aria-label="Produit"
            placeholder="Produit (nom, référence)…"
            value={search}
            onChange={(event) => {
              setSearch(event.target.value);
              setProduct(null);
              setLines(null);
            }}
          />
          {!product && found.length > 0 && search.trim() !== "" && (
            <div className="offer" role="listbox" aria-label="Produits trouvés">
              {found.map((row) => (
                <button
                  key={row.id}
                  type="button"
                  className="opt"
                  onClick={() => {
                    setProduct(row);
                    setSearch(row.name);
                    setFound([]);
                  }}
                >
                  <span className="mono">{row.reference}</span> {row.name}
                </button>
              ))}
            </div>
          )}
        </div>
        <select
          className="input-sm"
          aria-label="Déclinaison"
          disabled={combinations.length === 0}
          value={attributeId}
          onChange={(event) => setAttributeId(Number(event.target.value))}
        >
          <option value={0}>Toutes ({combinations.length})</option>
          {combinations.map((combination) => (
            <option key={combination.id} value={combination.id}>
              {combination.label}
            </option>
          ))}
        </select>
        <label className="check">
          Du{" "}
          <DateField
            className="input-sm"
            aria-label="Du"
            value={period.from}
            onChange={(from) => setPeriod({ ...period, from })}
          />
        </label>
        <label className="check">
          Au{" "}
          <DateField
            className="input-sm"
            aria-label="Au"
            value={period.to}
            onChange={(to) => setPeriod({ ...period, to })}
          />
        </label>
        <select
          className="input-sm"
          aria-label="Commandes"
          value={validOnly ? "valid" : "all"}
          onChange={(event) => setValidOnly(event.target.value === "valid")}
        >
          <option value="valid">Validées uniquement</option>
          <option value="all">Toutes</option>
        </select>
      </div>
      {error && (
        <div className="alert err" role="alert">
          {error}
        </div>
      )}
      {!product ? (
        <div className="empty">Choisissez un produit du catalogue.</div>
      ) : (
        <>
          <div className="kpis">
            <Kpi label="Clients" value={formatInteger(figures.customers)} />
            <Kpi label="Commandes" value={formatInteger(figures.orders)} />
            <Kpi label="Quantité vendue" value={formatInteger(figures.quantity)} />
            <Kpi label="Abonnés newsletter" value={formatInteger(figures.newsletter)} />
          </div>
          <div className="customers-bar">
            <span data-testid="buyers-count">{buyersCountText(shown.length, selected.size)}</span>
            <span className="grow" />
            <CopyEmailsButton
              copied={copied}
              disabled={targets.length === 0 || copy.running}
              onCopy={() => void copy.run(targets.map((line) => line.email))}
            />
            <button
              type="button"
              className="btn sm"
              disabled={targets.length === 0}
              onClick={() => onMembership(targets.map((line) => line.customerId))}
            >
              Ajouter au groupe…
            </button>
            <button
              type="button"
              className="btn sm"
              disabled={targets.length === 0 || exporter.running}
              onClick={() => void exporter.run(buyersCsvName(product), buyersCsv(targets))}
            >
              Exporter CSV
            </button>
          </div>
          <div className="table-scroll">
            <table className="t" data-testid="buyers-table">
              <thead>
                <tr>
                  <th />
                  <th>Client</th>
                  <th>E-mail</th>
                  <th>Article</th>
                  <th className="num">Qté</th>
                  <th>Commande</th>
                  <th>Dernière commande</th>
                  <th>Groupe</th>
                </tr>
              </thead>
              <tbody>
                {shown.map((line) => (
                  <tr
                    key={line.customerId}
                    className={selected.has(line.customerId) ? "sel" : undefined}
                    title="Fiche client"
                    onClick={() => onOpenCustomer(line.customerId)}
                  >
                    <td onClick={(event) => event.stopPropagation()}>
                      <input
                        type="checkbox"
                        aria-label={`Sélectionner ${line.email}`}
                        checked={selected.has(line.customerId)}
                        onChange={() => toggle(line.customerId)}
                      />
                    </td>
                    <td>
                      <b>{line.name}</b>
                    </td>
                    <td>{line.email}</td>
                    <td>{line.productName}</td>
                    <td className="num">{formatInteger(line.quantity)}</td>
                    <td onClick={(event) => event.stopPropagation()}>
                      <button type="button" className="linkish mono" onClick={() => onOpenOrder(line.lastOrderId)}>
                        {line.lastOrderReference}
                      </button>
                    </td>
                    <td className="mono">{formatLongDate(line.lastOrderDate)}</td>
                    <td>{groupName(groups, line.defaultGroupId)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
            {lines !== null && lines.length === 0 && <div className="empty">Aucun client sur cette période.</div>}
          </div>
        </>
      )}
    </div>
  );
}
