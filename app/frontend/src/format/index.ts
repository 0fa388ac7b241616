// Number and date texts shared by every screen, written as the French locale
// writes them (decimal comma, narrow no-break space between digit groups).

const DAY_MS = 86_400_000;

const moneyFormat = new Intl.NumberFormat("fr-FR", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
const integerFormat = new Intl.NumberFormat("fr-FR", { maximumFractionDigits: 0 });
const decimalFormats = new Map<string, Intl.NumberFormat>();

// Amounts travel as decimal texts ("1234.5"); a text that is not a number is
// shown as it came rather than as "NaN".
function toNumber(value: number | string | null | undefined): number | undefined {
  if (value === null || value === undefined) return undefined;
  if (typeof value === "number") return Number.isFinite(value) ? value : undefined;
  const text = value.trim();
  if (text === "") return undefined;
  const number = Number(text);
  return Number.isFinite(number) ? number : undefined;
}

function rawText(value: number | string | null | undefined): string {
  return value === null || value === undefined ? "" : String(value);
}

/** The plural ending of French labels: "s" from 2 on, none for 0 and 1. */
export function plural(count: number): string {
  return count >= 2 ? "s" : "";
}

/** An amount with exactly two decimals: "1 234,50". */
export function formatMoney(value: number | string | null | undefined): string {
  const number = toNumber(value);
  return number === undefined ? rawText(value) : moneyFormat.format(number);
}

/** A whole number with French digit grouping: "12 345". */
export function formatInteger(value: number | string | null | undefined): string {
  const number = toNumber(value);
  return number === undefined ? rawText(value) : integerFormat.format(number);
}

/** A number with French notation and between `min` and `max` decimals: "12,5". */
export function formatDecimal(value: number | string | null | undefined, min = 0, max = 2): string {
  const number = toNumber(value);
  if (number === undefined) return rawText(value);
  const key = `${min}:${max}`;
  let format = decimalFormats.get(key);
  if (!format) {
    format = new Intl.NumberFormat("fr-FR", { minimumFractionDigits: min, maximumFractionDigits: max });
    decimalFormats.set(key, format);
  }
  return format.format(number);
}

const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})/;
const ISO_DATE_TIME = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2})/;

/** "2024-03-07…" → "07/03/24"; an empty value is "…". Other texts are shown as they are. */
export function formatShortDate(iso: string | null | undefined): string {
  if (!iso) return "…";
  const match = ISO_DATE.exec(iso);
  if (!match) return iso;
  const [, year, month, day] = match;
  return `${day}/${month}/${year.slice(2)}`;
}

/** A day field's text for "yyyy-mm-dd": "dd/mm/yyyy", or empty for no day. */
export function dayFieldText(iso: string): string {
  const match = ISO_DATE.exec(iso);
  return match ? `${match[3]}/${match[2]}/${match[1]}` : "";
}

const FRENCH_DAY = /^(\d{1,2})\/(\d{1,2})\/(\d{4})$/;

/**
 * The day typed as "dd/mm/yyyy" (day and month may have one digit), as
 * "yyyy-mm-dd"; "" for a blank text; null for anything else, a day that does
 * not exist (31/02) included.
 */
export function parseDayField(text: string): string | null {
  const trimmed = text.trim();
  if (trimmed === "") return "";
  const match = FRENCH_DAY.exec(trimmed);
  if (!match) return null;
  const [day, month, year] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const date = new Date(Date.UTC(year, month - 1, day));
  if (date.getUTCFullYear() !== year || date.getUTCMonth() !== month - 1 || date.getUTCDate() !== day) return null;
  return `${match[3]}-${String(month).padStart(2, "0")}-${String(day).padStart(2, "0")}`;
}

/** dd/mm/yyyy of a date text; "—" when empty or all-zero (the shop's "no date"). */
export function formatLongDate(value: string | null | undefined): string {
  if (!value || value.startsWith("0000")) return "—";
  const match = ISO_DATE.exec(value);
  return match ? `${match[3]}/${match[2]}/${match[1]}` : value;
}

/** "2024-03-07 14:05:59" → "07/03 14:05". Other texts are shown as they are. */
export function formatShortDateTime(text: string | null | undefined): string {
  if (!text) return "";
  const match = ISO_DATE_TIME.exec(text);
  if (!match) return text;
  const [, , month, day, hour, minute] = match;
  return `${day}/${month} ${hour}:${minute}`;
}

/** "Marie Dupont" → "Marie D."; without a last name, the first name alone. */
export function formatCustomerShortName(firstname: string, lastname: string | null | undefined): string {
  const last = (lastname ?? "").trim();
  if (last === "") return firstname;
  // First code point, so a letter outside the basic plane is not cut in half.
  const [initial] = Array.from(last);
  return `${firstname} ${initial}.`;
}

/** The UTC calendar date `days` × 24 h before `now`, as YYYY-MM-DD. */
export function daysAgoDate(days: number, now: number = Date.now()): string {
  const date = new Date(now - days * DAY_MS);
  const year = String(date.getUTCFullYear()).padStart(4, "0");
  const month = String(date.getUTCMonth() + 1).padStart(2, "0");
  const day = String(date.getUTCDate()).padStart(2, "0");
  return `${year}-${month}-${day}`;
}

function two(value: number): string {
  return String(value).padStart(2, "0");
}

/** Day and month of a moment in local time: "07/03". */
export function formatDayMonth(seconds: number): string {
  const date = new Date(seconds * 1000);
  return `${two(date.getDate())}/${two(date.getMonth() + 1)}`;
}

/** Hour and minute of a moment in local time, 24-hour clock: "14:05". */
export function formatHourMinute(seconds: number): string {
  const date = new Date(seconds * 1000);
  return `${two(date.getHours())}:${two(date.getMinutes())}`;
}

const dateTimeFormat = new Intl.DateTimeFormat("fr-FR", { dateStyle: "short", timeStyle: "short" });

/** A moment as the French short date and time, in local time: "14/03/2026 09:30"; `absent` when there is none. */
export function formatDateTime(seconds: number | null | undefined, absent = ""): string {
  if (seconds === null || seconds === undefined || !Number.isFinite(seconds)) return absent;
  return dateTimeFormat.format(new Date(seconds * 1000));
}

const MEBIBYTE = 1_048_576;

/** A file size: "1,4 Mo" (at most one decimal) from one mebibyte up, else whole kibibytes, at least "1 Ko". */
export function formatSize(bytes: number): string {
  if (bytes >= MEBIBYTE) return `${formatDecimal(bytes / MEBIBYTE, 0, 1)} Mo`;
  // Whole kibibytes stay below 1025, so without digit grouping.
  return `${Math.max(1, Math.round(bytes / 1024))} Ko`;
}
