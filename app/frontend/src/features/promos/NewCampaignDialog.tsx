/**
 * NewCampaignDialog: creates one specific price per selected product under a
 * campaign label, with a live preview of the sale prices.
 *
 * Props: `ids` (the selected products), `onClose`, `onApplied`.
 */

import { useEffect, useState } from "react";

import { commands } from "../../api/client";
import type { PromoOp, Rounding } from "../../api/types";
import { formatInteger, formatMoney } from "../../format";
import { DateField } from "../../ui/DateField";
import { ApplyFlow } from "../apply/ApplyFlow";
import { Check, Kpi } from "../apply/dialogs/parts";
import { useApplyFlow, useLivePreview } from "../apply/hooks";
import {
  STATUS_LABELS,
  campaignStatus,
  createLabel,
  initialCampaignForm,
  marginText,
  newCampaignSubtitle,
  promoOpOf,
  type CampaignForm,
  type PromosOverview,
} from "./campaigns";

interface Props {
  ids: number[];
  onClose: () => void;
  onApplied: () => void;
}

const PREVIEW_DELAY_MS = 400;
const ROUNDINGS: Array<{ value: Rounding | ""; label: string }> = [
  { value: "", label: "Aucun (réduction exacte)" },
  { value: "cent", label: "Centime" },
  { value: "x90", label: "x,90" },
  { value: "x99", label: "x,99" },
];

export function NewCampaignDialog({ ids, onClose, onApplied }: Props) {
  const flow = useApplyFlow(onApplied);
  const [form, setForm] = useState<CampaignForm>(() => initialCampaignForm(Date.now()));
  const [overview, setOverview] = useState<PromosOverview | null>(null);

  useEffect(() => {
    let live = true;
    commands.promosOverview().then(
      (answer) => live && setOverview(answer),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  const op = promoOpOf(form);
  const preview = useLivePreview(
    (value: PromoOp) => commands.promoPreview(ids, value),
    op,
    flow.stage.kind === "edit",
    {
      delayMs: PREVIEW_DELAY_MS,
    },
  );
  // A form that cannot be previewed shows no preview at all.
  const plan = op ? preview.value : null;
  const created = plan?.created ?? 0;
  const set = <K extends keyof CampaignForm>(key: K, value: CampaignForm[K]) => setForm({ ...form, [key]: value });
  const now = Date.now();

  const formView = (
    <>
      <label className="field">
        <span className="field-label">Étiquette de campagne</span>
        <input
          className="input-sm"
          autoFocus
          placeholder="Soldes été 2026"
          value={form.campaign}
          onChange={(event) => set("campaign", event.target.value)}
        />
        <span className="hint">Permet de supprimer toute la campagne en un clic.</span>
      </label>
      <div className="field">
        <span className="field-label">Réduction</span>
        <div className="promo-value">
          <div className="seg-mini" role="group" aria-label="Type de réduction">
            <button
              type="button"
              className={form.kind === "percent" ? "on" : undefined}
              aria-pressed={form.kind === "percent"}
              onClick={() => set("kind", "percent")}
            >
              %
            </button>
            <button
              type="button"
              className={form.kind === "amount" ? "on" : undefined}
              aria-pressed={form.kind === "amount"}
              onClick={() => set("kind", "amount")}
            >
              € TTC
            </button>
          </div>
          <input
            className="input-sm"
            inputMode="decimal"
            aria-label="Valeur de réduction"
            value={form.value}
            onChange={(event) => set("value", event.target.value)}
          />
        </div>
      </div>
      <div className="promo-dates">
        <label className="field">
          <span className="field-label">Du</span>
          <DateField className="input-sm" value={form.from} onChange={(day) => set("from", day)} />
        </label>
        <label className="field">
          <span className="field-label">Au</span>
          <DateField className="input-sm" value={form.to} onChange={(day) => set("to", day)} />
        </label>
      </div>
      <label className="field">
        <span className="field-label">Groupe clients</span>
        <select className="input-sm" value={form.groupId} onChange={(e) => set("groupId", Number(e.target.value))}>
          <option value={0}>Tous</option>
          {(overview?.groups ?? []).map((group) => (
            <option key={group.id} value={group.id}>
              {group.name}
            </option>
          ))}
        </select>
      </label>
      <label className="field">
        <span className="field-label">Pays</span>
        <select className="input-sm" value={form.countryId} onChange={(e) => set("countryId", Number(e.target.value))}>
          <option value={0}>Tous</option>
          {(overview?.countries ?? []).map((country) => (
            <option key={country.id} value={country.id}>
              {country.name}
            </option>
          ))}
        </select>
      </label>
      <label className="field">
        <span className="field-label">À partir de (qté)</span>
        <input
          className="input-sm"
          inputMode="numeric"
          value={form.fromQuantity}
          onChange={(e) => set("fromQuantity", e.target.value)}
        />
      </label>
      <label className="field">
        <span className="field-label">Arrondi TTC</span>
        <select
          className="input-sm"
          value={form.rounding ?? ""}
          onChange={(e) => set("rounding", e.target.value === "" ? null : (e.target.value as Rounding))}
        >
          {ROUNDINGS.map((rounding) => (
            <option key={rounding.value} value={rounding.value}>
              {rounding.label}
            </option>
          ))}
        </select>
      </label>
      <Check
        label="Ne jamais passer sous le prix d'achat"
        checked={form.floorAtCost}
        onChange={(checked) => set("floorAtCost", checked)}
      />
      {(overview?.campaigns.length ?? 0) > 0 && (
        <div className="field">
          <span className="field-label">Campagnes existantes</span>
          {overview!.campaigns.slice(0, 4).map((campaign) => {
            const status = STATUS_LABELS[campaignStatus(campaign, now)];
            return (
              <button
                key={campaign.label}
                type="button"
                className="opt"
                title="Reprendre cette étiquette"
                onClick={() => set("campaign", campaign.label)}
              >
                <span className={`badge ${status.look}`}>{status.text}</span> {campaign.label}{" "}
                <span className="muted small">{formatInteger(campaign.count)} prix</span>
              </button>
            );
          })}
        </div>
      )}
    </>
  );

  const previewView = (
    <>
      {preview.error && (
        <div className="alert err" role="alert">
          {preview.error}
        </div>
      )}
      {form.campaign.trim() === "" && (
        <div className="alert warn">Donnez une étiquette à la campagne pour voir l'aperçu.</div>
      )}
      {plan && (
        <>
          <div className="kpis">
            <Kpi label="Prix spécifiques créés" value={plan.created} />
            <Kpi label="Limités au prix d'achat" value={plan.floored} />
            <Kpi label="Chevauchent une autre promo" value={plan.overlaps} look={plan.overlaps > 0 ? "warn" : null} />
            <Kpi label="Non envoyés" value={plan.blocked} look={plan.blocked > 0 ? "warn" : null} />
          </div>
          <div className="table-scroll">
            <table className="t" data-testid="promo-lines">
              <thead>
                <tr>
                  <th>Référence</th>
                  <th>Nom</th>
                  <th className="num">Prix TTC</th>
                  <th className="num">Soldé TTC</th>
                  <th className="num">Marge</th>
                  <th>Remarque</th>
                </tr>
              </thead>
              <tbody>
                {plan.lines.map((line) => (
                  <tr key={line.id} className={line.blocked ? "off" : undefined}>
                    <td className="mono">{line.reference}</td>
                    <td>{line.name}</td>
                    <td className="num">
                      <s>{formatMoney(line.priceTtc)}</s>
                    </td>
                    <td className="num">
                      <b>{formatMoney(line.finalTtc)}</b>
                    </td>
                    <td className="num">{marginText(line.margin)}</td>
                    <td>
                      {line.note !== null && line.note !== "" && (
                        <span className={line.blocked ? "badge b-err" : "badge b-warn"}>{line.note}</span>
                      )}
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        </>
      )}
    </>
  );

  return (
    <ApplyFlow
      flow={flow}
      size="wide"
      title="Nouvelle campagne de prix spécifiques"
      subtitle={newCampaignSubtitle(ids.length, form.campaign)}
      form={formView}
      preview={previewView}
      note="Chemin rapide · lots de 500 · créations dédoublonnées par clé client · annulable depuis le Journal"
      planId={preview.current && plan ? plan.planId : null}
      changes={created}
      applyLabel={createLabel(created)}
      onClose={onClose}
    />
  );
}
