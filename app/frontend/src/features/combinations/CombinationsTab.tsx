/**
 * CombinationsTab: a product's combinations as the shop has them
 * ("combinations_info"), with the ways into the two combination dialogs.
 *
 * Props:
 * - `productId`, `revision`: read again when either changes.
 * - `onOpen(kind)`: opens the generation ("combinations") or the bulk ("combos") dialog on this product.
 */

import { useEffect, useState } from "react";

import { commands } from "../../api/client";
import type { CombinationsInfo } from "../../api/types";
import { errorText } from "../../errors";
import { formatMoney } from "../../format";
import { attributeLabel } from "./rules";

export interface CombinationsTabProps {
  productId: number;
  revision: number;
  onOpen: (kind: "combinations" | "combos") => void;
}

export function CombinationsTab({ productId, revision, onOpen }: CombinationsTabProps) {
  const [info, setInfo] = useState<CombinationsInfo | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    setInfo(null);
    commands.combinationsInfo(productId).then(
      (answer) => {
        if (!live) return;
        setInfo(answer);
        setError(null);
      },
      (failure) => live && setError(errorText(failure)),
    );
    return () => {
      live = false;
    };
  }, [productId, revision]);

  const combinations = info?.combinations ?? [];
  return (
    <div data-testid="combinations-tab">
      <div className="row">
        <button type="button" className="btn" onClick={() => onOpen("combinations")}>
          Générer des déclinaisons…
        </button>
        <button type="button" className="btn" disabled={combinations.length === 0} onClick={() => onOpen("combos")}>
          Modifier en masse…
        </button>
      </div>
      {error !== null && (
        <div className="alert err" role="alert">
          {error}
        </div>
      )}
      {info === null && error === null && <div className="muted">Lecture des déclinaisons…</div>}
      {info !== null && combinations.length === 0 && <div className="muted">Produit simple, sans déclinaison.</div>}
      {combinations.length > 0 && (
        <div className="table-scroll">
          <table className="t">
            <thead>
              <tr>
                <th>Déclinaison</th>
                <th>Référence</th>
                <th>EAN13</th>
                <th className="num">Impact prix HT</th>
                <th className="num">Stock</th>
                <th>Défaut</th>
              </tr>
            </thead>
            <tbody>
              {combinations.map((combination) => (
                <tr key={combination.id}>
                  <td>{attributeLabel(info?.groups ?? [], combination.attributeIds, false)}</td>
                  <td className="mono">{combination.reference}</td>
                  <td className="mono">{combination.ean13}</td>
                  <td className="num">{formatMoney(combination.priceImpact)}</td>
                  <td className="num">{combination.quantity}</td>
                  <td>{combination.default ? "✓" : ""}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}
