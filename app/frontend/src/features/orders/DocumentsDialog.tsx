/**
 * DocumentsDialog: invoices, delivery slips and credit slips of the selected
 * orders or of a period, as one merged PDF per kind or one file per document.
 *
 * Props: `orders` (the selected rows, possibly none), `onClose`.
 */

import { useState } from "react";

import { commands } from "../../api/client";
import type { OrderRow } from "../../api/types";
import { useAsyncAction } from "../../state/asyncAction";
import { DateField } from "../../ui/DateField";
import {
  DOCUMENT_KINDS,
  currentMonthPeriod,
  documentCount,
  documentMessages,
  documentsNote,
  idsByLocation,
  idsByNumber,
  initialDocumentsChoice,
  messageLook,
  type DocumentKind,
  type DocumentsChoice,
} from "./dialogRules";

export function DocumentsDialog({ orders, onClose }: { orders: OrderRow[]; onClose: () => void }) {
  const [choice, setChoice] = useState<DocumentsChoice>(() => initialDocumentsChoice(orders.length));
  const [period, setPeriod] = useState(() => currentMonthPeriod(Date.now()));
  const [messages, setMessages] = useState<string[]>([]);
  const change = (patch: Partial<DocumentsChoice>) => setChoice((old) => ({ ...old, ...patch }));
  const selection = choice.scope === "selection";

  const generate = useAsyncAction(async () => {
    setMessages([]);
    let ids: number[] = [];
    if (selection) {
      const selected = orders.map((order) => order.id);
      if (choice.order === "location") {
        ids = idsByLocation(selected, await commands.orderLines(selected));
      } else {
        ids = idsByNumber(selected);
      }
    }
    const references = new Map(orders.map((order) => [order.id, order.reference]));
    const found: string[] = [];
    for (const { kind } of DOCUMENT_KINDS) {
      if (!choice.kinds.has(kind)) continue;
      const result = selection
        ? await commands.ordersPdf(ids, kind, choice.output)
        : await commands.ordersPdf([], kind, choice.output, period.from, period.to);
      found.push(...documentMessages(kind, result, choice.output, choice.scope, references));
    }
    setMessages(found);
  });

  function toggleKind(kind: DocumentKind, on: boolean) {
    const kinds = new Set(choice.kinds);
    if (on) kinds.add(kind);
    else kinds.delete(kind);
    change({ kinds });
  }

  return (
    <div className="veil">
      <div className="dlg dlg-sm one-col" role="dialog" aria-label="Documents">
        <div className="dlg-head">
          <span className="title grow">Documents</span>
          <button type="button" className="btn ghost sm" aria-label="Fermer" onClick={onClose}>
            ✕
          </button>
        </div>
        <div className="dlg-form docs-form">
          <div className="seg-mini" role="group" aria-label="Portée">
            <button
              type="button"
              className={selection ? "on" : undefined}
              disabled={orders.length === 0}
              onClick={() => change({ scope: "selection" })}
            >
              Sélection ({orders.length})
            </button>
            <button type="button" className={!selection ? "on" : undefined} onClick={() => change({ scope: "period" })}>
              Période
            </button>
          </div>
          {!selection && (
            <div className="row2">
              <label className="field">
                <span className="field-label">Du</span>
                <DateField value={period.from} onChange={(from) => setPeriod({ ...period, from })} />
              </label>
              <label className="field">
                <span className="field-label">Au</span>
                <DateField value={period.to} onChange={(to) => setPeriod({ ...period, to })} />
              </label>
            </div>
          )}
          {DOCUMENT_KINDS.map(({ kind, label }) => {
            const count = selection ? documentCount(kind, orders) : null;
            return (
              <label key={kind} className="check">
                <input
                  type="checkbox"
                  checked={choice.kinds.has(kind)}
                  onChange={(event) => toggleKind(kind, event.target.checked)}
                />
                {label}
                {count !== null && <span className="muted"> {`${count} / ${orders.length}`}</span>}
              </label>
            );
          })}
          <div className="seg-mini" role="group" aria-label="Sortie">
            <button
              type="button"
              className={choice.output === "open" ? "on" : undefined}
              onClick={() => change({ output: "open" })}
            >
              Imprimer (un PDF groupé)
            </button>
            <button
              type="button"
              className={choice.output === "export" ? "on" : undefined}
              onClick={() => change({ output: "export" })}
            >
              Exporter (un fichier par document)
            </button>
          </div>
          {selection && choice.output === "open" && (
            <div className="seg-mini" role="group" aria-label="Ordre">
              <button
                type="button"
                className={choice.order === "location" ? "on" : undefined}
                onClick={() => change({ order: "location" })}
              >
                Par emplacement
              </button>
              <button
                type="button"
                className={choice.order === "number" ? "on" : undefined}
                onClick={() => change({ order: "number" })}
              >
                Par n° commande
              </button>
            </div>
          )}
          <div className="note small">{documentsNote(choice.output, choice.scope)}</div>
          {generate.error && (
            <div className="alert err" role="alert">
              {generate.error}
            </div>
          )}
          {messages.map((message) => (
            <div key={message} className={`alert ${messageLook(message)}`} data-testid="docs-message">
              {message}
            </div>
          ))}
        </div>
        <div className="dlg-foot">
          <span className="grow" />
          <button type="button" className="btn" onClick={onClose}>
            Fermer
          </button>
          <button
            type="button"
            className="btn pri"
            disabled={generate.running || choice.kinds.size === 0}
            onClick={() => void generate.run()}
          >
            {generate.running ? "Génération…" : choice.output === "open" ? "Ouvrir dans la visionneuse" : "Exporter"}
          </button>
        </div>
      </div>
    </div>
  );
}
