import { useState } from "react";

import { commands } from "../../api/client";
import { errorText } from "../../errors";
import { daysAgoDate } from "../../format";
import { DateField } from "../../ui/DateField";
import {
  EXPORT_COLUMNS,
  PRODUCT_CHOICES,
  catalogExportQuery,
  customersExportFile,
  exportColumns,
  isOrderPeriod,
  ordersExportFile,
  type ProductChoice,
} from "./exports";
import { RadioRow } from "./RadioRow";

type Running = "catalogue" | "customers" | "orders" | null;

/** The export tab: one-click CSV files of the catalogue, the customers and the orders of a period. */
export function ExportTab() {
  const [choice, setChoice] = useState<ProductChoice>("all");
  const [ticked, setTicked] = useState<ReadonlySet<string>>(() => new Set(EXPORT_COLUMNS.map(([key]) => key)));
  const [from, setFrom] = useState(() => daysAgoDate(30));
  const [to, setTo] = useState(() => daysAgoDate(0));
  const [running, setRunning] = useState<Running>(null);
  const [saved, setSaved] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  // The exports share one result line and one error alert.
  const run = async (which: Exclude<Running, null>, write: () => Promise<string>) => {
    setRunning(which);
    setSaved(null);
    setError(null);
    try {
      setSaved(await write());
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setRunning(null);
    }
  };

  const exportCatalogue = () =>
    run("catalogue", () => commands.catalogExport(catalogExportQuery(choice), [], exportColumns(ticked)));
  const exportCustomers = () =>
    run("customers", async () => {
      const file = customersExportFile(await commands.customersList(), Date.now());
      return commands.saveExport(file.name, file.content);
    });

  const exportOrders = () =>
    run("orders", async () => {
      const file = ordersExportFile(await commands.ordersList(from), from, to);
      return commands.saveExport(file.name, file.content);
    });

  const toggle = (key: string, on: boolean) => {
    const next = new Set(ticked);
    if (on) next.add(key);
    else next.delete(key);
    setTicked(next);
  };

  return (
    <div className="export-tab">
      {error !== null && (
        <div className="alert err" role="alert" data-testid="export-error">
          {error}
        </div>
      )}
      {saved !== null && <div className="alert ok">Enregistré : {saved}</div>}
      <div className="cards">
        <section className="card" aria-label="Catalogue">
          <div className="card-head">Catalogue</div>
          <div className="muted small">
            Depuis le cache local : instantané, même pour 50 000 produits. Pour une vue filtrée, utilisez « Exporter la
            vue » dans le Catalogue.
          </div>
          <RadioRow label="Produits" value={choice} choices={PRODUCT_CHOICES} onChange={setChoice} />
          <div className="export-columns">
            {EXPORT_COLUMNS.map(([key, label]) => (
              <label key={key} className="check">
                <input
                  type="checkbox"
                  checked={ticked.has(key)}
                  onChange={(event) => toggle(key, event.target.checked)}
                />{" "}
                {label}
              </label>
            ))}
          </div>
          <button
            type="button"
            className="btn pri"
            disabled={running === "catalogue" || ticked.size === 0}
            onClick={() => void exportCatalogue()}
          >
            Exporter le catalogue (CSV)
          </button>
        </section>
        <section className="card" aria-label="Clients">
          <div className="card-head">Clients</div>
          <div className="muted small">Tous les clients, avec groupes, newsletter, nombre de commandes et CA.</div>
          <button
            type="button"
            className="btn pri"
            disabled={running === "customers"}
            onClick={() => void exportCustomers()}
          >
            Exporter les clients (CSV)
          </button>
        </section>
        <section className="card" aria-label="Commandes">
          <div className="card-head">Commandes</div>
          <div className="muted small">Commandes passées entre ces dates (incluses).</div>
          <div className="export-period">
            <label>
              Du <DateField value={from} onChange={setFrom} />
            </label>
            <label>
              Au <DateField value={to} onChange={setTo} />
            </label>
          </div>
          <div className="muted small">
            Depuis le cache local des commandes (tout l&apos;historique, module ≥ 0.16) ; sinon lu en direct, limité aux
            90 derniers jours et aux commandes en cours.
          </div>
          <button
            type="button"
            className="btn pri"
            disabled={running === "orders" || !isOrderPeriod(from, to)}
            onClick={() => void exportOrders()}
          >
            Exporter les commandes (CSV)
          </button>
        </section>
      </div>
    </div>
  );
}
