// Commands the page already calls but the back end does not answer yet, with
// their hand-written shapes. Each feature moves its commands to the back end's
// table, where the generated client and types take over, and takes them out
// of here; the list must end empty.

import type { Send } from "./generated";
import type { DecimalText, NamedRef, Rounding, UndoPreview, ValueField } from "./generated";

export interface StockOp {
  mode: "set" | "adjust";
  value: number;
  floorZero: boolean;
}

export interface SetValueOp {
  field: ValueField;
  value: string;
  onlyIfEmpty?: boolean;
}

export type GroupEdit =
  | { kind: "create"; name: string; reduction: string; taxIncluded: boolean; showPrices: boolean }
  | { kind: "update"; id: number; name: string; reduction: string; taxIncluded: boolean; showPrices: boolean }
  | { kind: "delete"; id: number; replacement: number };

export interface PromoOp {
  campaign: string;
  kind: "percent" | "amount";
  value: DecimalText;
  from?: string;
  to?: string;
  groupId?: number;
  countryId?: number;
  fromQuantity: number;
  rounding?: Rounding | null;
  floorAtCost: boolean;
}

export type ImportField =
  | "reference"
  | "ean13"
  | "name"
  | "wholesalePrice"
  | "price"
  | "priceTtc"
  | "quantity"
  | "quantityAdd"
  | "weight"
  | "active"
  | "manufacturer"
  | "categories"
  | "defaultCategory"
  | "images"
  | "parentReference"
  | "attributes";

export type MatchKey = "reference" | "ean13";

export type CustomerField = "email" | "groups" | "newsletter";

export interface ImportOptions {
  mapping: Array<ImportField | null>;
  key: MatchKey;
  create: boolean;
}

export type AccountingFormat = "fec" | "csv" | "sage" | "ebp" | "pennylane";

/** The accounting settings document: kept whole as the back end gave it. */
export type AccountingSettings = Record<string, unknown>;

export interface PreviewHead {
  planId: number;
  label: string;
}

export interface CustomersPreview extends PreviewHead {
  changed: number;
  unchanged: number;
  keptDefault: number;
  adds: number;
  removes: number;
}

export interface PromoPreviewLine {
  id: number;
  reference: string;
  name: string;
  priceTtc: DecimalText;
  finalTtc: DecimalText;
  margin: string | null;
  note: string | null;
  blocked: boolean;
}

export interface PromoPreview extends PreviewHead {
  selected: number;
  created: number;
  floored: number;
  overlaps: number;
  blocked: number;
  lines: PromoPreviewLine[];
}

export interface PurgeLine {
  id: number;
  code: string;
  name: string;
  to: string;
  carts: number;
}

export interface PurgePreview extends PreviewHead {
  lines: PurgeLine[];
}

export type ImportAction = "update" | "create" | "unchanged" | "missing" | "error";

export interface ImportCounts {
  update: number;
  create: number;
  unchanged: number;
  missing: number;
  error: number;
}

export interface ImportPreview extends PreviewHead {
  counts: ImportCounts;
  sent: number;
  /** Planned rows; their shape belongs to the import screens. */
  lines: Array<{ line: number; action: ImportAction } & Record<string, unknown>>;
}

export interface ImportOpened {
  name: string;
  rows: number;
  headers: string[];
  samples: string[][];
  encoding: string;
  separator: string;
  mapping: Array<ImportField | null>;
  key: MatchKey;
  profiles: unknown[];
  profile: string | null;
  fields: Array<[ImportField, string]>;
  customerFields: Array<[CustomerField, string]>;
  customerMapping: Array<CustomerField | null>;
}

export type LineStatus = "ok" | "conflict" | "error";

export interface LineRow {
  productId: number;
  field: string;
  old: string;
  new: string;
  status: string;
  message: string | null;
}

export interface CustomerRow {
  id: number;
  firstname: string;
  lastname: string;
  email: string;
  company: string;
  active: boolean;
  guest: boolean;
  newsletter: boolean;
  defaultGroupId: number;
  groupIds: number[];
  orders: number;
  spent: DecimalText;
  lastOrder: string;
  since: string;
}

export interface CustomersList {
  items: CustomerRow[];
  groups: NamedRef[];
  cachedAt: number | null;
}

export interface GroupRow {
  id: number;
  name: string;
  reduction: string;
  taxIncluded: boolean;
  showPrices: boolean;
  system: boolean;
}

/** The commands declared here, none of which the back end answers yet. */
export const PENDING_COMMANDS = [
  "accounting_export",
  "accounting_preview",
  "accounting_settings",
  "accounting_settings_save",
  "campaign_dates_preview",
  "campaign_delete_preview",
  "campaign_duplicate_preview",
  "campaign_prices",
  "cart_rules",
  "cart_rules_purge_preview",
  "customer_detail",
  "customer_import_preview",
  "customers_by_product",
  "customers_groups_preview",
  "customers_list",
  "customers_newsletter_preview",
  "group_edit_preview",
  "groups_list",
  "import_errors_export",
  "import_open",
  "import_preview",
  "import_profile_save",
  "promo_preview",
  "promos_overview",
] as const;

/** The pending commands' methods, named and typed as the generated ones are. */
export function createPendingClient(send: Send) {
  return {
    accountingSettings: () => send<AccountingSettings>("accounting_settings", {}),
    accountingSettingsSave: (settings: AccountingSettings) => send<unknown>("accounting_settings_save", { settings }),
    accountingPreview: (from: string, to: string, settings: AccountingSettings) =>
      send<unknown>("accounting_preview", { from, to, settings }),
    accountingExport: (
      from: string,
      to: string,
      settings: AccountingSettings,
      format: AccountingFormat,
      what: string,
    ) => send<unknown>("accounting_export", { from, to, settings, format, what }),
    customersList: () => send<CustomersList>("customers_list", {}),
    customerDetail: (id: number) => send<unknown>("customer_detail", { id }),
    customersByProduct: (productId: number, attributeId: number, from: string, to: string, validOnly: boolean) =>
      send<unknown>("customers_by_product", { productId, attributeId, from, to, validOnly }),
    customersGroupsPreview: (ids: number[], add: number[], remove: number[]) =>
      send<CustomersPreview>("customers_groups_preview", { ids, add, remove }),
    customersNewsletterPreview: (ids: number[], on: boolean) =>
      send<CustomersPreview>("customers_newsletter_preview", { ids, on }),
    groupsList: () => send<GroupRow[]>("groups_list", {}),
    groupEditPreview: (edit: GroupEdit) => send<UndoPreview>("group_edit_preview", { edit }),
    promosOverview: () => send<unknown>("promos_overview", {}),
    promoPreview: (ids: number[], op: PromoOp) => send<PromoPreview>("promo_preview", { ids, op }),
    campaignPrices: (label: string) => send<unknown[]>("campaign_prices", { label }),
    campaignDeletePreview: (label: string) => send<UndoPreview>("campaign_delete_preview", { label }),
    campaignDatesPreview: (label: string, from: string, to: string) =>
      send<UndoPreview>("campaign_dates_preview", { label, from, to }),
    campaignDuplicatePreview: (label: string, newLabel: string, from: string, to: string) =>
      send<UndoPreview>("campaign_duplicate_preview", { label, newLabel, from, to }),
    /** The list of cart rules. */
    cartRules: () => send<unknown>("cart_rules", { id: null }),
    /** One cart rule's usage. */
    cartRuleUsage: (id: number) => send<unknown>("cart_rules", { id }),
    /** `nowLocal`: the local date and time the expiry is judged against. */
    cartRulesPurgePreview: (nowLocal: string) => send<PurgePreview>("cart_rules_purge_preview", { nowLocal }),
    importOpen: (name: string, data: string) => send<ImportOpened>("import_open", { name, data }),
    importProfileSave: (name: string, mapping: Array<ImportField | null>, key: MatchKey) =>
      send<unknown[]>("import_profile_save", { name, mapping, key }),
    importPreview: (options: ImportOptions) => send<ImportPreview>("import_preview", { options }),
    /** Resolves with the full path of the written file. */
    importErrorsExport: (options: ImportOptions) => send<string>("import_errors_export", { options }),
    customerImportPreview: (mapping: Array<CustomerField | null>) =>
      send<ImportPreview>("customer_import_preview", { mapping }),
  };
}
