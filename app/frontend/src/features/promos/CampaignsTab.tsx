/**
 * The campaigns tab: every specific-price campaign on a time line and in a
 * table, one campaign's prices, and its move, copy or deletion through a
 * previewed plan.
 *
 * Props: `onNewCampaign` (the workspace shows the catalogue, where campaigns
 * are created on a selection).
 */

import { useCallback, useEffect, useState } from "react";

import { commands } from "../../api/client";
import type { UndoPreview } from "../../api/types";
import { formatInteger, formatMoney } from "../../format";
import { useAsyncAction } from "../../state/asyncAction";
import { CampaignConfirm, DatesDialog, type DatesValues } from "./CampaignDialogs";
import {
  STATUS_LABELS,
  campaignStatus,
  finalTtc,
  periodText,
  priceReductionText,
  scopeNames,
  timeline,
  type Campaign,
  type CampaignPrice,
  type DatesMode,
  type PlanKind,
  type PromosOverview,
} from "./campaigns";

const MAX_PRICES = 2000;
const NEW_CAMPAIGN_HINT = "Sélectionnez des produits dans le Catalogue, puis clic droit › Modifier en masse";

export function CampaignsTab({ onNewCampaign }: { onNewCampaign: () => void }) {
  const [overview, setOverview] = useState<PromosOverview | null>(null);
  const [shown, setShown] = useState<string | null>(null);
  const [prices, setPrices] = useState<CampaignPrice[] | null>(null);
  const [dates, setDates] = useState<{ campaign: Campaign; mode: DatesMode; typed?: DatesValues } | null>(null);
  const [confirm, setConfirm] = useState<{ kind: PlanKind; plan: UndoPreview } | null>(null);

  const load = useAsyncAction(async () => setOverview(await commands.promosOverview()));
  const { run: reload } = load;
  useEffect(() => {
    void reload();
  }, [reload]);

  const pricesLoad = useAsyncAction(async (label: string) => {
    setPrices(null);
    setPrices(await commands.campaignPrices(label));
  });
  const deletion = useAsyncAction(async (label: string) => {
    setConfirm({ kind: "delete", plan: await commands.campaignDeletePreview(label) });
  });

  const show = useCallback(
    (label: string) => {
      setShown(label);
      void pricesLoad.run(label);
    },
    [pricesLoad],
  );

  const now = Date.now();
  const campaigns = overview?.campaigns ?? [];
  const groups = overview?.groups ?? [];
  const countries = overview?.countries ?? [];
  const error = load.error ?? pricesLoad.error ?? deletion.error;
  const line = timeline(campaigns, now);

  return (
    <div className="campaigns">
      <div className="promos-bar">
        <button type="button" className="btn sm pri" title={NEW_CAMPAIGN_HINT} onClick={onNewCampaign}>
          + Nouvelle campagne
        </button>
        <span className="grow" />
        <button type="button" className="btn sm" disabled={load.running} onClick={() => void reload()}>
          Actualiser
        </button>
      </div>
      {error && (
        <div className="alert err" role="alert" data-testid="campaigns-error">
          {error}
        </div>
      )}
      {overview && campaigns.length === 0 && (
        <div className="empty">
          <b>Aucune campagne</b>
          <div>
            Sélectionnez des produits dans le Catalogue, puis clic droit › Modifier en masse › Campagne de prix
            spécifiques.
          </div>
        </div>
      )}
      {campaigns.length > 0 && (
        <>
          <div className="timeline" role="img" aria-label="Calendrier des campagnes">
            {line.bars.map((bar) => (
              <div key={bar.label} className="tl-row">
                <div
                  className={`tl-bar tl-${bar.status}`}
                  style={{ left: `${bar.left}%`, width: `${bar.width}%` }}
                  title={bar.label}
                >
                  {bar.datesAt === "inside" && <span>{bar.dates}</span>}
                </div>
                {bar.datesAt !== "inside" && (
                  <span
                    className="tl-dates muted small"
                    style={
                      bar.datesAt === "left"
                        ? { right: `${100 - bar.left + 0.6}%` }
                        : { left: `${bar.left + bar.width + 0.6}%` }
                    }
                  >
                    {bar.dates}
                  </span>
                )}
              </div>
            ))}
            <div className="tl-today" style={{ left: `${line.today}%` }} />
          </div>
          <div className="table-scroll">
            <table className="t" data-testid="campaigns-table">
              <thead>
                <tr>
                  <th>Étiquette</th>
                  <th>Période</th>
                  <th className="num">Prix</th>
                  <th>Statut</th>
                  <th>Portée</th>
                  <th />
                </tr>
              </thead>
              <tbody>
                {campaigns.map((campaign) => {
                  const status = STATUS_LABELS[campaignStatus(campaign, now)];
                  return (
                    <tr key={campaign.label} className={shown === campaign.label ? "sel" : undefined}>
                      <td>
                        <button type="button" className="linkish" onClick={() => show(campaign.label)}>
                          {campaign.label}
                        </button>
                      </td>
                      <td className="mono">{periodText(campaign.from, campaign.to)}</td>
                      <td className="num">{formatInteger(campaign.count)}</td>
                      <td>
                        <span className={`badge ${status.look}`}>{status.text}</span>
                      </td>
                      <td>
                        {scopeNames(campaign.groupIds, groups, "Tous clients")} ·{" "}
                        {scopeNames(campaign.countryIds, countries, "tous pays")}
                      </td>
                      <td className="row-actions">
                        <button type="button" className="btn sm" onClick={() => setDates({ campaign, mode: "dates" })}>
                          Dates
                        </button>
                        <button type="button" className="btn sm" onClick={() => setDates({ campaign, mode: "copy" })}>
                          Dupliquer
                        </button>
                        <button
                          type="button"
                          className="btn sm danger"
                          disabled={deletion.running}
                          onClick={() => void deletion.run(campaign.label)}
                        >
                          Supprimer la campagne
                        </button>
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        </>
      )}
      {shown !== null && (
        <section className="campaign-prices" aria-label="Prix de la campagne">
          <div>
            <b>{shown}</b>{" "}
            <span className="muted">
              {prices ? `· ${formatInteger(prices.length)} prix spécifiques` : "chargement…"}
            </span>
          </div>
          {prices && (
            <div className="table-scroll">
              <table className="t" data-testid="campaign-prices">
                <thead>
                  <tr>
                    <th>Référence</th>
                    <th>Produit</th>
                    <th>Groupe</th>
                    <th>Pays</th>
                    <th className="num">Qté min</th>
                    <th className="num">Réduction</th>
                    <th className="num">Prix TTC</th>
                    <th className="num">Final TTC</th>
                    <th>Dates</th>
                  </tr>
                </thead>
                <tbody>
                  {prices.slice(0, MAX_PRICES).map((price) => {
                    const final = finalTtc(price);
                    return (
                      <tr key={price.id}>
                        <td className="mono">{price.reference}</td>
                        <td>{price.name}</td>
                        <td>{scopeNames([price.groupId], groups, "Tous")}</td>
                        <td>{scopeNames([price.countryId], countries, "Tous")}</td>
                        <td className="num">{formatInteger(price.fromQuantity)}</td>
                        <td className="num">{priceReductionText(price)}</td>
                        <td className="num">{price.priceTtc !== "" && <s>{formatMoney(price.priceTtc)}</s>}</td>
                        <td className="num">{final !== null && formatMoney(final)}</td>
                        <td className="mono">{periodText(price.from, price.to)}</td>
                      </tr>
                    );
                  })}
                </tbody>
              </table>
            </div>
          )}
        </section>
      )}
      {dates && !confirm && (
        <DatesDialog
          campaign={dates.campaign}
          mode={dates.mode}
          typed={dates.typed}
          onClose={() => setDates(null)}
          onPlan={(kind, plan, typed) => {
            // Kept until the apply goes through: a refused one brings the typed dates back.
            setDates({ ...dates, typed });
            setConfirm({ kind, plan });
          }}
        />
      )}
      {confirm && (
        <CampaignConfirm
          kind={confirm.kind}
          plan={confirm.plan}
          onClose={(refused) => {
            setConfirm(null);
            if (refused && dates) return;
            setDates(null);
            setShown(null);
            setPrices(null);
            void reload();
          }}
          onApplied={() => {}}
        />
      )}
    </div>
  );
}
