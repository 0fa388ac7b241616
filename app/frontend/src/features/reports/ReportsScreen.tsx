/**
 * "Rapports": sales over a period from the local sales copy, the current
 * stock by default category from the local catalogue copy, and the
 * accounting export of a period read from the shop.
 */

import "./reports.css";

import { useEffect, useState } from "react";

import { commands } from "../../api/client";
import type { NamedRef, OrderState, ReportLine, SalesReportView, StockReport } from "../../api/types";
import type { CapabilityCheck } from "../../shop/capabilities";
import { formatDateTime, formatInteger, formatMoney, plural } from "../../format";
import { useAsyncAction } from "../../state/asyncAction";
import { StateDot } from "../orders/StateChip";
import { AccountingPanel } from "./AccountingPanel";
import { PeriodPicker } from "./PeriodPicker";
import { SalesChart } from "./SalesChart";
import { MAX_DAILY_DAYS, PRESETS, chartPoints, periodDays, presetPeriod, shareText, type Period } from "./rules";

const amount = (value: number) => `${formatMoney(value)} €`;

export function ReportsScreen({ capabilities }: { capabilities: CapabilityCheck }) {
  const [tab, setTab] = useState<"sales" | "stock" | "accounting">("sales");
  const accounting = capabilities.has("accounting");
  return (
    <div className="reports">
      <div className="seg-mini" role="tablist" aria-label="Rapports">
        <button
          type="button"
          role="tab"
          aria-selected={tab === "sales"}
          className={tab === "sales" ? "on" : undefined}
          onClick={() => setTab("sales")}
        >
          Ventes
        </button>
        <button
          type="button"
          role="tab"
          aria-selected={tab === "stock"}
          className={tab === "stock" ? "on" : undefined}
          onClick={() => setTab("stock")}
        >
          Stock
        </button>
        <button
          type="button"
          role="tab"
          aria-selected={tab === "accounting"}
          className={tab === "accounting" ? "on" : undefined}
          disabled={!accounting}
          title={accounting ? undefined : capabilities.tooltip}
          onClick={() => setTab("accounting")}
        >
          Comptabilité
        </button>
      </div>
      {tab === "sales" && <SalesTab />}
      {tab === "stock" && <StockTab />}
      {tab === "accounting" && <AccountingPanel />}
    </div>
  );
}

function SalesTab() {
  const [period, setPeriod] = useState<Period>(() => presetPeriod("month", new Date()));
  const [report, setReport] = useState<SalesReportView | null>(null);
  const load = useAsyncAction(async (asked: Period) => setReport(await commands.reportSales(asked.from, asked.to)));
  const { run } = load;
  useEffect(() => {
    void run(period);
  }, [run, period]);

  const points = report ? chartPoints(period, report.byDay) : [];
  const daily = periodDays(period) <= MAX_DAILY_DAYS;
  const today = new Date();
  const presets = PRESETS.map((preset) => ({ label: preset.label, ...presetPeriod(preset.key, today) }));
  return (
    <div className="report-body">
      <div className="report-bar">
        <PeriodPicker presets={presets} period={period} onChange={setPeriod} bounded />
        {report?.cachedAt !== null && report?.cachedAt !== undefined && (
          <span className="muted small">Commandes synchronisées le {formatDateTime(report.cachedAt)}</span>
        )}
      </div>
      {load.error && (
        <div className="alert err" role="alert" data-testid="report-error">
          {load.error}
        </div>
      )}
      {report && (
        <>
          <div className="kpis four">
            <Figure label="Chiffre d'affaires TTC" value={amount(report.revenue)} />
            <Figure label="Commandes" value={formatInteger(report.orders)} />
            <Figure label="Panier moyen TTC" value={report.orders > 0 ? amount(report.revenue / report.orders) : "—"} />
            <Figure label="Clients" value={formatInteger(report.customers)} />
          </div>
          <div className="h3">Chiffre d'affaires TTC {daily ? "par jour" : "par mois"}</div>
          <SalesChart points={points} />
          <div className="report-tables">
            <Breakdown
              title="Par statut (toutes les commandes)"
              lines={report.byState}
              label={(line) => <StateLabel line={line} states={report.states} />}
            />
            <Breakdown
              title="Par moyen de paiement"
              lines={report.byPayment}
              total={report.revenue}
              label={(line) => line.label || "—"}
            />
            <Breakdown
              title="Par pays de livraison"
              lines={report.byCountry}
              total={report.revenue}
              label={(line) => line.label || "—"}
            />
            <Breakdown
              title="Par transporteur"
              lines={report.byCarrier}
              total={report.revenue}
              label={(line) => nameOf(report.carriers, line.key)}
            />
            <Breakdown
              title="Meilleurs clients"
              lines={report.topCustomers}
              label={(line) => line.label.trim() || `#${line.key}`}
            />
          </div>
          <div className="note small">
            Ventes = commandes à un statut « payé » et non annulé / remboursé / en erreur. Montants TTC, frais de port
            compris.
          </div>
        </>
      )}
    </div>
  );
}

function nameOf(entries: NamedRef[], key: string): string {
  return entries.find((entry) => String(entry.id) === key)?.name ?? `#${key}`;
}

function StateLabel({ line, states }: { line: ReportLine; states: OrderState[] }) {
  const state = states.find((entry) => String(entry.id) === line.key);
  return (
    <span className="state-chip">
      <StateDot color={state?.color ?? ""} />
      {state?.name ?? `#${line.key}`}
    </span>
  );
}

function Figure({ label, value, sub }: { label: string; value: string; sub?: string | null }) {
  return (
    <div className="kpi">
      <div className="kpi-label">{label}</div>
      <div className="kpi-value">{value}</div>
      {sub && <div className="muted small">{sub}</div>}
    </div>
  );
}

function Breakdown(props: {
  title: string;
  lines: ReportLine[];
  total?: number;
  label: (line: ReportLine) => React.ReactNode;
}) {
  return (
    <div className="breakdown" data-testid="breakdown">
      <div className="h3">{props.title}</div>
      {props.lines.length === 0 ? (
        <div className="muted">Aucune commande sur la période.</div>
      ) : (
        <table className="t">
          <thead>
            <tr>
              <th />
              <th className="num">Commandes</th>
              <th className="num">CA TTC</th>
              {props.total !== undefined && <th className="num">Part</th>}
            </tr>
          </thead>
          <tbody>
            {props.lines.map((line) => (
              <tr key={line.key}>
                <td>{props.label(line)}</td>
                <td className="num">{formatInteger(line.orders)}</td>
                <td className="num">{amount(line.revenue)}</td>
                {props.total !== undefined && <td className="num">{shareText(line.revenue, props.total)}</td>}
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}

function StockTab() {
  const [report, setReport] = useState<StockReport | null>(null);
  const load = useAsyncAction(async () => setReport(await commands.reportStock()));
  const { run } = load;
  useEffect(() => {
    void run();
  }, [run]);
  const total = report?.total;
  return (
    <div className="report-body">
      {load.error && (
        <div className="alert err" role="alert">
          {load.error}
        </div>
      )}
      {total && report && (
        <>
          <div className="kpis four">
            <Figure
              label="Valeur du stock au prix d'achat HT"
              value={amount(total.valueCost)}
              sub={
                total.noCost > 0
                  ? `${total.noCost} produit${plural(total.noCost)} actif${plural(total.noCost)} sans prix d'achat`
                  : null
              }
            />
            <Figure label="Valeur au prix de vente HT" value={amount(total.valueRetail)} />
            <Figure
              label="Unités en stock"
              value={formatInteger(total.units)}
              sub={`${total.products} produits, ${total.active} actifs`}
            />
            <Figure
              label="Ruptures (produits actifs)"
              value={formatInteger(total.outOfStock)}
              sub={total.negative > 0 ? `dont ${total.negative} en stock négatif` : null}
            />
          </div>
          <div className="h3">Par catégorie par défaut</div>
          <table className="t" data-testid="stock-table">
            <thead>
              <tr>
                <th>Catégorie</th>
                <th className="num">Produits</th>
                <th className="num">Unités</th>
                <th className="num">Valeur achat HT</th>
                <th className="num">Valeur vente HT</th>
                <th className="num">Ruptures</th>
                <th className="num">Sans prix d'achat</th>
              </tr>
            </thead>
            <tbody>
              {report.byCategory.map((line, index) => (
                <tr key={index}>
                  <td>{line.label || "—"}</td>
                  <td className="num">{formatInteger(line.products)}</td>
                  <td className="num">{formatInteger(line.units)}</td>
                  <td className="num">{amount(line.valueCost)}</td>
                  <td className="num">{amount(line.valueRetail)}</td>
                  <td className="num">{formatInteger(line.outOfStock)}</td>
                  <td className={line.noCost === 0 ? "num muted" : "num"}>{formatInteger(line.noCost)}</td>
                </tr>
              ))}
            </tbody>
          </table>
          <div className="note small">
            Depuis le cache local du catalogue (dernière synchro). Quantités positives seulement ; produits simples et
            totaux des déclinaisons.
          </div>
        </>
      )}
    </div>
  );
}
