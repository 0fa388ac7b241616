// The campaigns tab's rules: status, time line, scopes, the dates dialog's
// proposal, the confirmation texts and the new-campaign dialog's operation.
//
// Two clocks meet here. The shop writes campaign dates as UTC texts, so a
// campaign's status compares them with the current instant written in UTC;
// the time line places them on the merchant's own calendar, reading them as
// local times.

import type { Campaign, CampaignPrice, NamedRef, PromoOp, Promos, Rounding } from "../../api/types";
import { formatDecimal, formatInteger, formatMoney, plural } from "../../format";
import { utcDateTimeText } from "../orders/rules";

export type { Campaign, CampaignPrice };
/** The answer of "promos_overview". */
export type PromosOverview = Promos;

export type CampaignStatus = "ended" | "scheduled" | "active";

export const STATUS_LABELS: Record<CampaignStatus, { text: string; look: string }> = {
  ended: { text: "Terminée", look: "b-mute" },
  scheduled: { text: "Programmée", look: "b-info" },
  active: { text: "Active", look: "b-ok" },
};

const set = (text: string | null | undefined): text is string => text !== null && text !== undefined && text !== "";

/** Open ends may come empty or null. */
type Period = { from: string | null; to: string | null };

export function campaignStatus(campaign: Period, nowMs: number): CampaignStatus {
  const now = utcDateTimeText(nowMs);
  if (set(campaign.to) && campaign.to < now) return "ended";
  if (set(campaign.from) && campaign.from > now) return "scheduled";
  return "active";
}

/** The names of a scope; `all` when it holds 0 (every group, every country). */
export function scopeNames(ids: readonly number[], refs: readonly NamedRef[], all: string): string {
  if (ids.length === 0 || ids.includes(0)) return all;
  return ids.map((id) => refs.find((ref) => ref.id === id)?.name ?? `#${id}`).join(", ");
}

/** "dd/mm/yy → dd/mm/yy", "…" for an open end. */
export function periodText(from: string | null, to: string | null): string {
  return `${shortDate(from)} → ${shortDate(to)}`;
}

export function shortDate(text: string | null | undefined): string {
  if (!set(text)) return "…";
  const match = /^(\d{4})-(\d{2})-(\d{2})/u.exec(text);
  return match ? `${match[3]}/${match[2]}/${match[1].slice(2)}` : text;
}

const DAY_MS = 86_400_000;

/** A date-time text read on the local calendar; NaN when it is not one. */
export function localTime(text: string): number {
  const match = /^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2})(?::(\d{2}))?)?/u.exec(text);
  if (!match) return Number.NaN;
  const [, y, m, d, h = "0", mi = "0", s = "0"] = match;
  return new Date(Number(y), Number(m) - 1, Number(d), Number(h), Number(mi), Number(s)).getTime();
}

export interface TimelineBar {
  label: string;
  status: CampaignStatus;
  left: number;
  width: number;
  dates: string;
  /** Where the dates are written: inside the bar, or beside it on one side. */
  datesAt: "inside" | "left" | "right";
}

export interface Timeline {
  bars: TimelineBar[];
  /** Today's marker, in percent of the scale. */
  today: number;
}

/** The time line: from the earliest date (or now) minus 7 days to the latest plus 7 days. */
export function timeline(campaigns: Campaign[], nowMs: number): Timeline {
  const times = [nowMs];
  for (const campaign of campaigns)
    for (const text of [campaign.from, campaign.to]) {
      if (!set(text)) continue;
      const time = localTime(text);
      if (Number.isFinite(time)) times.push(time);
    }
  const start = Math.min(...times) - 7 * DAY_MS;
  const end = Math.max(...times) + 7 * DAY_MS;
  const at = (time: number) => ((time - start) / (end - start)) * 100;
  const bars = campaigns.map((campaign) => {
    const from = set(campaign.from) ? localTime(campaign.from) : Number.NaN;
    const to = set(campaign.to) ? localTime(campaign.to) : Number.NaN;
    const left = Number.isFinite(from) ? at(from) : 0;
    const right = Number.isFinite(to) ? at(to) : 100;
    const width = Math.max(1, right - left);
    const datesAt: TimelineBar["datesAt"] = width >= 18 ? "inside" : left + width > 78 ? "left" : "right";
    return {
      label: campaign.label,
      status: campaignStatus(campaign, nowMs),
      left,
      width,
      dates: periodText(campaign.from, campaign.to),
      datesAt,
    };
  });
  return { bars, today: at(nowMs) };
}

/** YYYY-MM-DD of a day shifted by whole days, counted on noon so that a clock change never skips one. */
export function addDays(day: string, days: number): string {
  const [y, m, d] = day.split("-").map(Number);
  const date = new Date(y, m - 1, d + days, 12);
  const two = (n: number) => String(n).padStart(2, "0");
  return `${String(date.getFullYear()).padStart(4, "0")}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
}

function daysBetween(from: string, to: string): number {
  const [a, b] = [from, to].map((day) => {
    const [y, m, d] = day.split("-").map(Number);
    return new Date(y, m - 1, d, 12).getTime();
  });
  return Math.round((b - a) / DAY_MS);
}

export type DatesMode = "dates" | "copy";

/** The dates dialog's proposal: a copy follows the campaign for as long; a move starts from its own dates. */
export function initialDates(
  campaign: Period & { label: string },
  mode: DatesMode,
): { from: string; to: string; newLabel: string } {
  const from = set(campaign.from) ? campaign.from.slice(0, 10) : "";
  const to = set(campaign.to) ? campaign.to.slice(0, 10) : "";
  const newLabel = `${campaign.label} (copie)`;
  if (mode === "copy" && to !== "") {
    const duration = from !== "" ? daysBetween(from, to) : 6;
    const start = addDays(to, 1);
    return { from: start, to: addDays(start, duration), newLabel };
  }
  return { from, to, newLabel };
}

export function datesSubtitle(campaign: Campaign): string {
  return `« ${campaign.label} » · ${formatInteger(campaign.count)} prix · ${periodText(campaign.from, campaign.to)}`;
}

export type PlanKind = "delete" | "dates" | "copy";

export const CONFIRM_TEXTS: Record<PlanKind, { what: string; body: string; button: string; danger: boolean }> = {
  delete: {
    what: "prix spécifiques supprimés",
    body: "Les prix spécifiques de cette campagne seront supprimés de la boutique. Les autres prix spécifiques ne sont pas touchés.",
    button: "Supprimer {n} prix",
    danger: true,
  },
  dates: {
    what: "prix spécifiques à redater",
    body: "Chaque prix de la campagne prend la nouvelle période. Un prix modifié entre-temps dans PrestaShop est signalé et laissé tel quel.",
    button: "Modifier {n} prix",
    danger: false,
  },
  copy: {
    what: "prix spécifiques créés",
    body: "Mêmes produits, mêmes réductions, sous une nouvelle étiquette et sur la nouvelle période. La campagne d'origine n'est pas touchée.",
    button: "Créer {n} prix",
    danger: false,
  },
};

export function confirmSubtitle(kind: PlanKind, lines: number): string {
  return `${formatInteger(lines)} ${CONFIRM_TEXTS[kind].what} · annulable depuis le Journal`;
}

export function confirmButton(kind: PlanKind, lines: number): string {
  return CONFIRM_TEXTS[kind].button.replace("{n}", formatInteger(lines));
}

export function isPercentage(price: Pick<CampaignPrice, "reductionType">): boolean {
  return price.reductionType === "percentage";
}

/** "−20 %" for a percentage (kept as a fraction), "−5,00 €" for an amount. */
export function priceReductionText(price: Pick<CampaignPrice, "reduction" | "reductionType">): string {
  const value = Number(price.reduction);
  if (isPercentage(price)) return `−${formatDecimal(Math.round(value * 100 * 1e6) / 1e6, 0, 4)} %`;
  return `−${formatMoney(price.reduction)} €`;
}

/** The price after the reduction, rounded to cents; null when the price is unknown. */
export function finalTtc(price: Pick<CampaignPrice, "reduction" | "reductionType" | "priceTtc">): number | null {
  if (price.priceTtc.trim() === "") return null;
  const base = Number(price.priceTtc);
  const reduction = Number(price.reduction);
  if (!Number.isFinite(base) || !Number.isFinite(reduction)) return null;
  const final = isPercentage(price) ? base * (1 - reduction) : base - reduction;
  return Math.round((final + Number.EPSILON * Math.sign(final)) * 100) / 100;
}

// ---- New-campaign dialog ------------------------------------------------

export interface CampaignForm {
  campaign: string;
  kind: "percent" | "amount";
  value: string;
  from: string;
  to: string;
  groupId: number;
  countryId: number;
  fromQuantity: string;
  rounding: Rounding | null;
  floorAtCost: boolean;
}

export function initialCampaignForm(nowMs: number): CampaignForm {
  return {
    campaign: "",
    kind: "percent",
    value: "20",
    from: utcDateTimeText(nowMs).slice(0, 10),
    to: "",
    groupId: 0,
    countryId: 0,
    fromQuantity: "1",
    rounding: null,
    floorAtCost: true,
  };
}

const VALUE = /^\d+([.,]\d+)?$/u;

/** The quantity sent: any value below 1 or not a number becomes 1. */
export function fromQuantityOf(text: string): number {
  const value = Math.floor(Number(text.trim()));
  return Number.isFinite(value) && value >= 1 && text.trim() !== "" ? value : 1;
}

/** The operation previewed, or null while the label is empty or the value is not a plain number. */
export function promoOpOf(form: CampaignForm): PromoOp | null {
  const value = form.value.trim();
  if (form.campaign.trim() === "" || !VALUE.test(value)) return null;
  return {
    campaign: form.campaign,
    kind: form.kind,
    value: value.replace(",", "."),
    from: form.from,
    to: form.to,
    groupId: form.groupId,
    countryId: form.countryId,
    fromQuantity: fromQuantityOf(form.fromQuantity),
    rounding: form.rounding,
    floorAtCost: form.floorAtCost,
  };
}

export function newCampaignSubtitle(count: number, label: string): string {
  const s = plural(count);
  const trimmed = label.trim();
  return `${formatInteger(count)} produit${s} sélectionné${s}${trimmed !== "" ? ` · ${trimmed}` : ""}`;
}

export function createLabel(created: number): string {
  return `Créer ${formatInteger(created)} prix spécifique${plural(created)}`;
}

/** A margin as the French read it: "32,5 %"; "—" when unknown. */
export function marginText(margin: string | null): string {
  return margin === null || margin === "" ? "—" : `${margin.replace(".", ",")} %`;
}
