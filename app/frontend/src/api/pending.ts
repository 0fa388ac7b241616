// Commands the page already calls but the back end does not answer yet, with
// their hand-written shapes. Each feature moves its commands to the back end's
// table, where the generated client and types take over, and takes them out
// of here; the list must end empty.

import type { Send } from "./generated";
import type {
  DecimalText,
  FieldPreview,
  GridQuery,
  GridRow,
  NamedRef,
  Rounding,
  UndoPreview,
  ValueField,
} from "./generated";

export interface HistoryRow {
  actionId: number;
  label: string;
  startedAt: number;
  field: string;
  old: string;
  new: string;
  status: string;
  message: string | null;
}

export interface ProductDetail extends GridRow {
  weight: DecimalText;
  taxRate: DecimalText;
  defaultCategoryId: number;
  /** [category id, category name] */
  categories: Array<[number, string]>;
  history: HistoryRow[];
}

export interface ProductFields {
  fields: string[];
  taxRulesGroups: NamedRef[];
  items: Array<{ id: number; values: Record<string, string> }>;
}

export interface CellEdit {
  id: number;
  column: string;
  value: string;
}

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

export type ComboOp =
  | ({ kind: "stock" } & StockOp)
  | { kind: "impact"; change: "set" | "amount" | "percent"; value: DecimalText }
  | ({ kind: "value" } & SetValueOp)
  | { kind: "default" };

export interface Draft {
  attributeIds: number[];
  label: string;
  reference: string;
  ean13: string;
  priceImpact: string;
  quantity: number;
  default: boolean;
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

export type AccountingFormat = "fec" | "csv" | "sage" | "ebp" | "pennylane";

/** The accounting settings document: kept whole as the back end gave it. */
export type AccountingSettings = Record<string, unknown>;

export interface PreviewHead {
  planId: number;
  label: string;
}

export interface CellLine {
  id: number;
  reference: string;
  column: string;
  before: string;
  after: string;
  error: string | null;
}

export interface CellsPreview extends PreviewHead {
  changed: number;
  unchanged: number;
  errors: number;
  lines: CellLine[];
}

export interface ComboPreviewLine {
  id: number;
  productReference: string;
  label: string;
  before: string;
  after: string;
}

export interface ComboPreview extends PreviewHead {
  changed: number;
  unchanged: number;
  products: number;
  negative: number;
  blockedReason: string | null;
  lines: ComboPreviewLine[];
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

export type LineStatus = "ok" | "conflict" | "error";

export interface LineRow {
  productId: number;
  field: string;
  old: string;
  new: string;
  status: string;
  message: string | null;
}

export interface AttributeValue {
  id: number;
  name: string;
  color: string;
}

export interface AttributeGroup {
  id: number;
  name: string;
  isColor: boolean;
  values: AttributeValue[];
}

export interface CombinationRow {
  id: number;
  productId: number;
  reference: string;
  ean13: string;
  priceImpact: DecimalText;
  quantity: number;
  default: boolean;
  attributeIds: number[];
  imageIds: number[];
}

export interface ProductImage {
  id: number;
  productId: number;
  position: number;
  cover: boolean;
}

export interface CombinationsInfo {
  reference: string;
  name: string;
  groups: AttributeGroup[];
  combinations: CombinationRow[];
  images: ProductImage[];
}

export interface ComboGridRow {
  id: number;
  productId: number;
  productReference: string;
  productName: string;
  label: string;
  attributeIds: number[];
  reference: string;
  ean13: string;
  priceImpact: DecimalText;
  finalTtc: DecimalText;
  quantity: number;
  default: boolean;
  imageIds: number[];
}

export interface ComboGrid {
  groups: AttributeGroup[];
  rows: ComboGridRow[];
  simple: number;
  images: ProductImage[];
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
  "catalog_export",
  "cells_preview",
  "combinations_generate",
  "combinations_info",
  "combinations_plan",
  "combos_grid",
  "combos_images_preview",
  "combos_preview",
  "customer_detail",
  "customers_by_product",
  "customers_groups_preview",
  "customers_list",
  "customers_newsletter_preview",
  "extra_fields",
  "extra_preview",
  "group_edit_preview",
  "groups_list",
  "product_detail",
  "promo_preview",
  "promos_overview",
] as const;

/** The pending commands' methods, named and typed as the generated ones are. */
export function createPendingClient(send: Send) {
  return {
    /** Resolves with the full path of the written file. */
    catalogExport: (query: GridQuery, ids: number[], columns: string[]) =>
      send<string>("catalog_export", { query, ids, columns }),
    productDetail: (id: number) => send<ProductDetail>("product_detail", { id }),
    cellsPreview: (edits: CellEdit[]) => send<CellsPreview>("cells_preview", { edits }),
    extraFields: () => send<ProductFields>("extra_fields", {}),
    extraPreview: (ids: number[], field: string, value: string, onlyIfEmpty: boolean) =>
      send<FieldPreview>("extra_preview", { ids, field, value, onlyIfEmpty }),
    combinationsInfo: (productId: number) => send<CombinationsInfo>("combinations_info", { productId }),
    combinationsGenerate: (
      productId: number,
      values: number[],
      template: string,
      quantity: number,
      eanPrefix: string | null,
    ) => send<Draft[]>("combinations_generate", { productId, values, template, quantity, eanPrefix }),
    combinationsPlan: (productId: number, drafts: Draft[]) =>
      send<UndoPreview>("combinations_plan", { productId, drafts }),
    combosGrid: (productIds: number[]) => send<ComboGrid>("combos_grid", { productIds }),
    combosPreview: (productIds: number[], comboIds: number[], op: ComboOp) =>
      send<ComboPreview>("combos_preview", { productIds, comboIds, op }),
    /** `images`: combination id (as text) → image ids. */
    combosImagesPreview: (productIds: number[], comboIds: number[], images: Record<string, number[]>) =>
      send<ComboPreview>("combos_images_preview", { productIds, comboIds, images }),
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
  };
}
