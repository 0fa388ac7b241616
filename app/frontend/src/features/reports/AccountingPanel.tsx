/**
 * "Comptabilité": the period's sales and payments as balanced journals on the
 * shop's chart of accounts, previewed live, and written as files for the
 * accountant's software.
 */

import { useEffect, useState } from "react";

import { commands } from "../../api/client";
import type { AccountingPreview, Journal, RateAccount, Settings } from "../../api/types";
import { errorText } from "../../errors";
import { formatInteger, formatMoney } from "../../format";
import { useAsyncAction } from "../../state/asyncAction";
import {
  ACCOUNT_FIELDS,
  LAYOUTS,
  accountingPresets,
  dayMonthYear,
  rateLabel,
  roundedText,
  type LayoutKey,
} from "./accountingRules";
import { PeriodPicker } from "./PeriodPicker";
import type { Period } from "./rules";

// The preview waits for the typing to pause.
const PREVIEW_DELAY_MS = 300;

type What = "sales" | "payments" | "documents";

const money = (value: string) => formatMoney(value);

export function AccountingPanel() {
  const [period, setPeriod] = useState<Period>(() => accountingPresets(new Date())[0]);
  const [layout, setLayout] = useState<LayoutKey>("fec");
  const [settings, setSettings] = useState<Settings | null>(null);
  const [chartOpen, setChartOpen] = useState(false);
  const [shown, setShown] = useState<"sales" | "bank">("sales");
  const [preview, setPreview] = useState<AccountingPreview | null>(null);
  const [previewError, setPreviewError] = useState<string | null>(null);
  const [written, setWritten] = useState<string | null>(null);

  const load = useAsyncAction(async () => setSettings(await commands.accountingSettings()));
  const { run: runLoad } = load;
  useEffect(() => {
    void runLoad();
  }, [runLoad]);

  useEffect(() => {
    if (!settings || period.from === "" || period.to === "") return;
    let current = true;
    const timer = setTimeout(() => {
      commands.accountingPreview(period.from, period.to, settings).then(
        (answer) => {
          if (!current) return;
          setPreview(answer);
          setPreviewError(null);
        },
        (failure: unknown) => {
          if (!current) return;
          setPreview(null);
          setPreviewError(errorText(failure));
        },
      );
    }, PREVIEW_DELAY_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [settings, period]);

  const save = useAsyncAction(async (chart: Settings) => {
    await commands.accountingSettingsSave(chart);
  });
  const exporting = useAsyncAction(async (what: What, chart: Settings) => {
    setWritten(await commands.accountingExport(period.from, period.to, chart, layout, what));
  });

  const chosen = LAYOUTS.find((entry) => entry.key === layout);
  const journal = preview ? (shown === "sales" ? preview.sales : preview.bank) : null;
  const documents = preview ? preview.invoices + preview.slips : 0;
  return (
    <div className="report-body accounting">
      <div className="report-bar">
        <span className="h3">Période</span>
        <PeriodPicker presets={accountingPresets(new Date())} period={period} onChange={setPeriod} />
        <button type="button" className="btn sm" aria-expanded={chartOpen} onClick={() => setChartOpen(!chartOpen)}>
          {chartOpen ? "Masquer" : "Plan de comptes"}
        </button>
      </div>
      <div className="report-bar">
        <span className="h3">Format</span>
        {LAYOUTS.map((entry) => (
          <button
            key={entry.key}
            type="button"
            className={entry.key === layout ? "btn sm on" : "btn sm"}
            aria-pressed={entry.key === layout}
            title={entry.description}
            onClick={() => setLayout(entry.key)}
          >
            {entry.label}
          </button>
        ))}
        <span className="muted small">{chosen?.description}</span>
      </div>
      {load.error && (
        <div className="alert err" role="alert">
          {load.error}
        </div>
      )}
      {chartOpen && settings && (
        <ChartOfAccounts
          settings={settings}
          onChange={setSettings}
          saving={save.running}
          error={save.error}
          onSave={() => void save.run(settings)}
        />
      )}
      {previewError && (
        <div className="alert err" role="alert" data-testid="accounting-error">
          {previewError}
        </div>
      )}
      {preview && journal && settings && (
        <>
          <div className="kpis four">
            <Figure label="Factures" value={formatInteger(preview.invoices)} />
            <Figure label="Avoirs" value={formatInteger(preview.slips)} />
            <Figure label="Règlements" value={formatInteger(preview.payments)} />
            <div className="kpi">
              <div className="kpi-label">{shown === "sales" ? "Journal des ventes" : "Encaissements"}</div>
              {journal.totalDebit === journal.totalCredit ? (
                <div className="kpi-value ok" data-testid="balance">
                  Équilibré
                </div>
              ) : (
                <div className="kpi-value err" data-testid="balance">
                  Déséquilibré
                </div>
              )}
            </div>
          </div>
          {preview.sales.anomalies.length > 0 && (
            <div className="alert warn" data-testid="anomalies">
              <div className="h3">À vérifier</div>
              <ul>
                {preview.sales.anomalies.map((anomaly, index) => (
                  <li key={index}>{anomaly}</li>
                ))}
              </ul>
            </div>
          )}
          {preview.sales.rounded > 0 && <div className="note small">{roundedText(preview.sales.rounded)}</div>}
          <div className="h3">Ventilation (factures − avoirs)</div>
          <table className="t" data-testid="by-rate">
            <thead>
              <tr>
                <th>Taux</th>
                <th className="num">Base HT</th>
                <th className="num">TVA</th>
              </tr>
            </thead>
            <tbody>
              {preview.sales.byRate.map((total) => (
                <tr key={total.rate}>
                  <td>{rateLabel(total.rate)}</td>
                  <td className="num">{money(total.base)}</td>
                  <td className="num">{money(total.tax)}</td>
                </tr>
              ))}
            </tbody>
          </table>
          <div className="h3">Exporter</div>
          <div className="report-bar">
            <button
              type="button"
              className="btn sm"
              disabled={documents === 0 || exporting.running}
              onClick={() => void exporting.run("sales", settings)}
            >
              Journal des ventes
            </button>
            <button
              type="button"
              className="btn sm"
              disabled={preview.payments === 0 || exporting.running}
              onClick={() => void exporting.run("payments", settings)}
            >
              Journal des encaissements
            </button>
            <button
              type="button"
              className="btn sm"
              disabled={documents === 0 || exporting.running}
              onClick={() => void exporting.run("documents", settings)}
            >
              État des factures et avoirs (CSV)
            </button>
          </div>
          {exporting.error && (
            <div className="alert err" role="alert" data-testid="export-error">
              {exporting.error}
            </div>
          )}
          {written && (
            <div className="alert ok" data-testid="written">
              Fichier écrit : {written}
            </div>
          )}
          <div className="note small">
            Fichiers uniquement, aucune connexion au logiciel comptable. Les colonnes Sage, EBP et Pennylane suivent
            leurs imports standards : faites valider un premier fichier par le cabinet.
          </div>
          <div className="seg-mini" role="tablist" aria-label="Journaux">
            <button
              type="button"
              role="tab"
              aria-selected={shown === "sales"}
              className={shown === "sales" ? "on" : undefined}
              onClick={() => setShown("sales")}
            >
              Ventes ({preview.sales.pieces})
            </button>
            <button
              type="button"
              role="tab"
              aria-selected={shown === "bank"}
              className={shown === "bank" ? "on" : undefined}
              onClick={() => setShown("bank")}
            >
              Encaissements ({preview.bank.pieces})
            </button>
          </div>
          <Entries journal={journal} />
        </>
      )}
    </div>
  );
}

function Figure({ label, value }: { label: string; value: string }) {
  return (
    <div className="kpi">
      <div className="kpi-label">{label}</div>
      <div className="kpi-value">{value}</div>
    </div>
  );
}

function Entries({ journal }: { journal: Journal }) {
  if (journal.entries.length === 0) return <div className="muted">Aucune écriture sur la période.</div>;
  const cell = (value: string) => (Number(value) === 0 ? "" : money(value));
  return (
    <table className="t" data-testid="entries">
      <thead>
        <tr>
          <th>Jnl</th>
          <th>Date</th>
          <th>Pièce</th>
          <th>Compte</th>
          <th>Aux.</th>
          <th>Libellé</th>
          <th className="num">Débit</th>
          <th className="num">Crédit</th>
        </tr>
      </thead>
      <tbody>
        {journal.entries.map((entry, index) => {
          const previous = index > 0 ? journal.entries[index - 1] : null;
          const starts = previous === null || previous.piece !== entry.piece || previous.journal !== entry.journal;
          return (
            <tr key={index} className={starts ? "piece-start" : undefined}>
              <td>{entry.journal}</td>
              <td>{dayMonthYear(entry.date)}</td>
              <td>{entry.piece}</td>
              <td title={entry.accountLabel}>{entry.account}</td>
              <td>{entry.aux}</td>
              <td>{entry.label}</td>
              <td className="num">{cell(entry.debit)}</td>
              <td className="num">{cell(entry.credit)}</td>
            </tr>
          );
        })}
      </tbody>
      <tfoot>
        <tr>
          <td colSpan={6}>Totaux</td>
          <td className="num">{money(journal.totalDebit)}</td>
          <td className="num">{money(journal.totalCredit)}</td>
        </tr>
      </tfoot>
    </table>
  );
}

function ChartOfAccounts(props: {
  settings: Settings;
  onChange: (settings: Settings) => void;
  saving: boolean;
  error: string | null;
  onSave: () => void;
}) {
  const { settings, onChange } = props;
  const set = (change: Partial<Settings>) => onChange({ ...settings, ...change });
  const methods = settings.paymentAccounts ?? [];
  return (
    <div className="accounting-chart" data-testid="chart-of-accounts">
      <div className="accounting-fields">
        {ACCOUNT_FIELDS.map((field) => (
          <label key={field.key} className="field">
            <span>{field.label}</span>
            <input
              type="text"
              aria-label={field.label}
              value={settings[field.key] ?? ""}
              onChange={(event) => set({ [field.key]: event.target.value } as Partial<Settings>)}
            />
          </label>
        ))}
        <label className="check">
          <input
            type="checkbox"
            checked={settings.customerAux ?? true}
            onChange={(event) => set({ customerAux: event.target.checked })}
          />{" "}
          Compte auxiliaire par client (C000123)
        </label>
      </div>
      <RateTable
        title="Ventes par taux de TVA"
        rows={settings.salesByRate ?? []}
        onChange={(rows) => set({ salesByRate: rows })}
      />
      <RateTable
        title="TVA collectée par taux"
        rows={settings.vatByRate ?? []}
        onChange={(rows) => set({ vatByRate: rows })}
      />
      <div className="h3">Encaissements par moyen de paiement</div>
      {methods.map((row, index) => (
        <div key={index} className="report-bar">
          <input
            type="text"
            placeholder="contient…"
            aria-label="contient…"
            value={row.contains}
            onChange={(event) =>
              set({
                paymentAccounts: methods.map((r, i) => (i === index ? { ...r, contains: event.target.value } : r)),
              })
            }
          />
          <input
            type="text"
            aria-label="Compte"
            value={row.account}
            onChange={(event) =>
              set({ paymentAccounts: methods.map((r, i) => (i === index ? { ...r, account: event.target.value } : r)) })
            }
          />
          <button
            type="button"
            className="btn sm"
            aria-label="Retirer"
            onClick={() => set({ paymentAccounts: methods.filter((_, i) => i !== index) })}
          >
            ×
          </button>
        </div>
      ))}
      <button
        type="button"
        className="btn sm"
        onClick={() => set({ paymentAccounts: [...methods, { contains: "", account: "512000" }] })}
      >
        + Moyen de paiement
      </button>
      <div className="report-bar">
        <button type="button" className="btn pri sm" disabled={props.saving} onClick={props.onSave}>
          Enregistrer le plan de comptes
        </button>
        {props.error && (
          <span className="err small" role="alert">
            {props.error}
          </span>
        )}
      </div>
    </div>
  );
}

function RateTable(props: { title: string; rows: RateAccount[]; onChange: (rows: RateAccount[]) => void }) {
  const { rows, onChange } = props;
  const edit = (index: number, change: Partial<RateAccount>) =>
    onChange(rows.map((row, i) => (i === index ? { ...row, ...change } : row)));
  return (
    <div>
      <div className="h3">{props.title}</div>
      {rows.map((row, index) => (
        <div key={index} className="report-bar">
          <input
            type="text"
            aria-label="Taux %"
            value={row.rate}
            onChange={(event) => edit(index, { rate: event.target.value })}
          />
          %
          <input
            type="text"
            aria-label="Compte"
            value={row.account}
            onChange={(event) => edit(index, { account: event.target.value })}
          />
          <button
            type="button"
            className="btn sm"
            aria-label="Retirer"
            onClick={() => onChange(rows.filter((_, i) => i !== index))}
          >
            ×
          </button>
        </div>
      ))}
      <button type="button" className="btn sm" onClick={() => onChange([...rows, { rate: "", account: "" }])}>
        + Taux
      </button>
    </div>
  );
}
