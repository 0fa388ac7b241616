// The back end's commands and events as the page sees them, generated from
// the command table: do not edit. `cmake --build build-asan --target page-api`
// writes it again; a test fails while it differs from the back end.

/** Sends one command: its name and one JSON object of camelCase arguments. */
export type Send = <T>(name: string, args: Record<string, unknown>) => Promise<T>;

export interface ProfileInput {
  id?: string | null;
  kind: ConnectionKind;
  name: string;
  url: string;
  clientId?: string;
  secret?: string | null;
  station: string;
  devInsecureTls: boolean;
  httpUser?: string;
  httpPassword?: string | null;
}

export type ConnectionKind = "admin_api" | "webservice";

export interface GridQuery {
  search?: string;
  active?: boolean | null;
  quick?: string | null;
  category?: number | null;
  conditions?: Condition[];
  any?: boolean;
  sort?: string | null;
  desc?: boolean;
  offset: number;
  limit: number;
}

export interface Condition {
  field: string;
  op: string;
  value?: string;
}

export type FieldOp =
  | { kind: "active"; active: boolean }
  | { kind: "stock"; mode: StockMode; value: number; floorZero: boolean }
  | { kind: "value"; field: ValueField; value: string; onlyIfEmpty?: boolean };

export type StockMode = "set" | "adjust";

export type ValueField = "reference" | "ean13" | "weight" | "wholesalePrice";

export interface PriceOp {
  change: PriceChange;
  value: DecimalText;
  base: PriceBase;
  rounding: Rounding;
  marginFloor?: DecimalText | null;
}

export type PriceChange = "percent" | "amount" | "set";

/** A decimal number written as text ("12.5", "-3"), never a JSON number. */
export type DecimalText = string;

export type PriceBase = "ht" | "ttc";

export type Rounding = "cent" | "x90" | "x99";

export interface CategoryOp {
  mode: CategoryMode;
  categories: number[];
  defaultCategory?: number | null;
}

export type CategoryMode = "add" | "remove" | "replace";

export interface Settings {
  salesJournal?: string;
  paymentsJournal?: string;
  customerAccount?: string;
  customerAux?: boolean;
  salesAccount?: string;
  salesByRate?: RateAccount[];
  euAccount?: string;
  exportAccount?: string;
  shippingAccount?: string;
  wrappingAccount?: string;
  discountAccount?: string;
  vatAccount?: string;
  vatByRate?: RateAccount[];
  paymentAccount?: string;
  paymentAccounts?: MethodAccount[];
  roundingLoss?: string;
  roundingGain?: string;
  siren?: string;
}

export interface RateAccount {
  rate: string;
  account: string;
}

export interface MethodAccount {
  contains: string;
  account: string;
}

export type AccountingFormat = "fec" | "csv" | "sage" | "ebp" | "pennylane";

export type CategoryEdit =
  | { kind: "create"; name: string; parentId: number; active: boolean }
  | { kind: "rename"; id: number; name: string }
  | { kind: "active"; ids: number[]; active: boolean }
  | { kind: "move"; id: number; parentId: number; position: number }
  | { kind: "delete"; id: number };

export interface TextOp {
  mode: TextMode;
  fields: TextField[];
  langs: number[];
  templates?: Array<[TextField, string]>;
  search?: string;
  replace?: string;
  caseSensitive?: boolean;
}

export type TextMode = "template" | "replace";

export type TextField = "name" | "descriptionShort" | "metaTitle" | "metaDescription" | "linkRewrite";

export type GroupEdit =
  | { kind: "create"; name: string; reduction: string; taxIncluded: boolean; showPrices: boolean }
  | { kind: "update"; id: number; name: string; reduction: string; taxIncluded: boolean; showPrices: boolean }
  | { kind: "delete"; id: number; replacement: number };

export interface PromoOp {
  campaign: string;
  kind: PromoKind;
  value: DecimalText;
  from?: string;
  to?: string;
  groupId?: number;
  countryId?: number;
  fromQuantity: number;
  rounding?: Rounding | null;
  floorAtCost: boolean;
}

export type PromoKind = "percent" | "amount";

export interface Draft {
  attributeIds: number[];
  label: string;
  reference: string;
  ean13: string;
  priceImpact: string;
  quantity: number;
  default: boolean;
}

export type ComboOp =
  | { kind: "stock"; mode: StockMode; value: number; floorZero: boolean }
  | { kind: "impact"; change: ImpactChange; value: DecimalText }
  | { kind: "value"; field: ValueField; value: string; onlyIfEmpty?: boolean }
  | { kind: "default" };

export type ImpactChange = "set" | "amount" | "percent";

export interface CellEdit {
  id: number;
  column: string;
  value: string;
}

export type ImportField = "reference" | "ean13" | "name" | "wholesalePrice" | "price" | "priceTtc" | "quantity" | "quantityAdd" | "weight" | "active" | "manufacturer" | "categories" | "defaultCategory" | "images" | "parentReference" | "attributes";

export type MatchKey = "reference" | "ean13";

export interface Options {
  mapping: Array<ImportField | null>;
  key: MatchKey;
  create: boolean;
}

export type CustomerField = "email" | "groups" | "newsletter";

export interface StoredProfile {
  id: string;
  kind: ConnectionKind;
  name: string;
  url: string;
  clientId: string;
  station: string;
  devInsecureTls: boolean;
  httpUser: string;
}

export interface Requirements {
  scopes: string[];
  webservice: Array<[string, string[]]>;
}

export interface ConnectionReport {
  steps: Step[];
}

export interface Step {
  id: string;
  label: string;
  status: StepStatus;
  detail: string | null;
  duration_ms: number;
}

export type StepStatus = "ok" | "warning" | "failed" | "skipped";

export interface CatalogInfo {
  profileId: string;
  name: string;
  url: string;
  station: string;
  count: number;
  lastSyncAt: number | null;
  needsFullSync: boolean;
}

export interface SyncResult {
  report: SyncReport;
  info: CatalogInfo;
}

export interface SyncReport {
  mode: SyncMode;
  fullReason: string | null;
  upserted: number;
  deleted: number;
  totalLocal: number;
  mismatch: [number, number] | null;
}

export type SyncMode = "full" | "delta";

export interface GridPage {
  total: number;
  rows: GridRow[];
}

export interface GridRow {
  id: number;
  reference: string;
  name: string;
  category: string;
  price: string;
  priceTtc: string;
  wholesalePrice: string;
  margin: string | null;
  quantity: number;
  ean13: string;
  active: boolean;
  imageId: number;
}

export interface Positions {
  positions: number[];
  hidden: number[];
}

export interface Selection {
  ids: number[];
  hidden: number[];
  stats: SelectionStats;
}

export interface SelectionStats {
  count: number;
  sumPrice: string;
  avgPrice: string;
  sumStock: number;
}

export interface CategoryNode {
  id: number;
  parentId: number;
  name: string;
  depth: number;
  active: boolean;
  isRoot: boolean;
  selected: number;
  position: number;
  products: number;
}

export interface FieldPreview {
  planId: number;
  label: string;
  selected: number;
  changed: number;
  unchanged: number;
  negative: number;
  blockedReason: string | null;
  lines: FieldLine[];
}

export interface FieldLine {
  id: number;
  reference: string;
  name: string;
  before: string;
  after: string;
}

export interface Preview {
  planId: number;
  label: string;
  selected: number;
  changed: number;
  unchanged: number;
  blocked: number;
  belowCost: number;
  bigChange: number;
  raisedToFloor: number;
  avgChange: string;
  lines: PreviewLine[];
}

export interface PreviewLine {
  id: number;
  reference: string;
  name: string;
  wholesalePrice: string;
  before: string;
  after: string;
  afterTtc: string;
  margin: string | null;
  alerts: PriceAlert[];
}

export type PriceAlert = "not_positive" | "below_cost" | "big_change" | "raised_to_floor";

export interface CategoryPreview {
  planId: number;
  label: string;
  selected: number;
  changed: number;
  unchanged: number;
  blocked: number;
  added: number;
  removed: number;
  lines: CategoryPreviewLine[];
}

export interface CategoryPreviewLine {
  id: number;
  reference: string;
  name: string;
  before: number[];
  after: number[];
  defaultBefore: number;
  defaultAfter: number;
  blocked: CategoryBlocked | null;
}

export type CategoryBlocked = "no_category_left" | "default_removed";

export interface ApplyResult {
  actionId: number;
  label: string;
  report: RunReport;
}

export interface RunReport {
  ok: number;
  conflicts: number;
  errors: number;
  notSent: number;
  stopped: string | null;
  problems: LineResult[];
}

export interface LineResult {
  id: number;
  status: string;
  message: string | null;
  current: string | null;
}

export interface ActionRow {
  id: number;
  kind: string;
  label: string;
  startedAt: number;
  finishedAt: number | null;
  status: string;
  ok: number;
  conflicts: number;
  errors: number;
  message: string | null;
  undoOf: number | null;
  undoneBy: number | null;
  forcedBy: number | null;
}

export interface JournalLine {
  productId: number;
  field: string;
  old: string;
  new: string;
  status: string;
  message: string | null;
  label: string;
}

export interface UndoPreview {
  planId: number;
  label: string;
  lines: number;
}

export interface SettingsInfo {
  appVersion: string;
  os: string;
  arch: string;
  dataDir: string;
  cacheBytes: number;
  settingsBytes: number;
  moduleBundled: ModuleBundle | null;
  shop: ShopInfo | null;
}

export interface ModuleBundle {
  version: string;
  sha256: string;
  bytes: number;
}

export interface ShopInfo {
  name: string;
  url: string;
  kind: string;
  station: string;
  moduleVersion: string | null;
  apiVersion: number | null;
  psVersion: string | null;
  phpVersion: string | null;
  capabilities: string[];
  changeCursor: number | null;
  metaError: string | null;
  products: number;
  lastSyncAt: number | null;
}

export interface ModuleStatus {
  installed: string | null;
  bundled: string | null;
  capabilities: string[];
  error: string | null;
}

export interface UpdateInfo {
  current: string;
  channel: string;
  version: string | null;
  notes: string | null;
}

export interface OrdersList {
  items: OrderRow[];
  states: OrderState[];
  carriers: NamedRef[];
  station: string;
  cachedAt: number | null;
}

export interface OrderRow {
  id: number;
  reference: string;
  customerId: number;
  date: string;
  stateId: number;
  totalPaid: string;
  payment: string;
  carrierId: number;
  firstname: string;
  lastname: string;
  email: string;
  country: string;
  tracking: string;
  items: number;
  hasInvoice: boolean;
  hasDelivery: boolean;
  lockedBy: string | null;
}

export interface OrderState {
  id: number;
  name: string;
  color: string;
  paid: boolean;
  shipped: boolean;
  delivery: boolean;
  sendEmail: boolean;
  closed: boolean;
}

export interface NamedRef {
  id: number;
  name: string;
}

export interface OrderLine {
  orderId: number;
  productId: number;
  attributeId: number;
  name: string;
  reference: string;
  ean13: string;
  quantity: number;
  unitPrice: string;
  location: string;
  stock: number;
  imageId: number;
}

export interface SalesReport {
  mode: SyncMode;
  orders: number;
  customers: number;
  changed: number;
  cachedAt: number | null;
}

export interface StatePreview {
  planId: number;
  label: string;
  changed: number;
  emails: number;
  excluded: number;
  alreadyShipped: number;
  locked: number;
  noTracking: number;
  lines: OrderPreviewLine[];
}

export interface OrderPreviewLine {
  id: number;
  reference: string;
  customer: string;
  stateId: number;
  newStateId: number | null;
  tracking: string;
  note: string | null;
  level: string | null;
}

export interface TrackingPreview {
  planId: number;
  label: string;
  read: number;
  matched: number;
  hasTracking: number;
  errors: number;
  lines: TrackingLine[];
}

export interface TrackingLine {
  line: number;
  input: string;
  orderId: number | null;
  reference: string;
  customer: string;
  tracking: string;
  carrier: string;
  status: string;
}

export interface LockResult {
  taken: number[];
  refused: Array<[number, string]>;
}

export interface PdfResult {
  path: string | null;
  files: number;
  missing: number[];
}

export interface SalesReportView {
  orders: number;
  revenue: number;
  customers: number;
  byDay: ReportLine[];
  byPayment: ReportLine[];
  byCountry: ReportLine[];
  byCarrier: ReportLine[];
  byState: ReportLine[];
  topCustomers: ReportLine[];
  states: OrderState[];
  carriers: NamedRef[];
  cachedAt: number | null;
}

export interface ReportLine {
  key: string;
  label: string;
  orders: number;
  revenue: number;
}

export interface StockReport {
  total: StockLine;
  byCategory: StockLine[];
}

export interface StockLine {
  label: string;
  products: number;
  active: number;
  units: number;
  valueCost: number;
  valueRetail: number;
  outOfStock: number;
  negative: number;
  noCost: number;
}

export interface AccountingPreview {
  invoices: number;
  slips: number;
  payments: number;
  sales: Journal;
  bank: Journal;
}

export interface Journal {
  entries: Entry[];
  pieces: number;
  byRate: RateTotal[];
  totalDebit: DecimalText;
  totalCredit: DecimalText;
  rounded: number;
  anomalies: string[];
}

export interface Entry {
  journal: string;
  date: string;
  piece: string;
  account: string;
  accountLabel: string;
  aux: string;
  auxLabel: string;
  label: string;
  debit: DecimalText;
  credit: DecimalText;
}

export interface RateTotal {
  rate: string;
  base: DecimalText;
  tax: DecimalText;
}

export interface Language {
  id: number;
  iso: string;
  name: string;
}

export interface TextsData {
  languages: Language[];
  items: ProductTexts[];
}

export interface ProductTexts {
  id: number;
  langId: number;
  reference: string;
  manufacturer: string;
  category: string;
  name: string;
  descriptionShort: string;
  metaTitle: string;
  metaDescription: string;
  linkRewrite: string;
}

export interface TextsPreview {
  planId: number;
  label: string;
  texts: number;
  products: number;
  tooLongTitle: number;
  tooLongDescription: number;
  emptyVariable: number;
  blocked: number;
  lines: TextLine[];
}

export interface TextLine {
  id: number;
  reference: string;
  name: string;
  lang: string;
  diffs: TextDiff[];
  alerts: string[];
}

export interface TextDiff {
  field: TextField;
  before: string;
  after: string;
  length: number;
  limit: number | null;
}

export interface CustomersList {
  items: CustomerRow[];
  groups: NamedRef[];
  cachedAt: number | null;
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
  spent: string;
  lastOrder: string;
  since: string;
}

export interface CustomersPreview {
  planId: number;
  label: string;
  changed: number;
  unchanged: number;
  keptDefault: number;
  adds: number;
  removes: number;
}

export interface GroupRow {
  id: number;
  name: string;
  reduction: string;
  taxIncluded: boolean;
  showPrices: boolean;
  system: boolean;
}

export interface Promos {
  campaigns: Campaign[];
  groups: NamedRef[];
  countries: NamedRef[];
  prices: SpecificPriceRow[];
}

export interface Campaign {
  label: string;
  count: number;
  from: string;
  to: string;
  groupIds: number[];
  countryIds: number[];
}

export interface SpecificPriceRow {
  id: number;
  productId: number;
  reduction: string;
  reductionType: string;
  reductionTax: boolean;
  fixedPrice: string;
  from: string;
  to: string;
  groupId: number;
  countryId: number;
  fromQuantity: number;
  campaign: string | null;
  clientKey: string | null;
  spec: string | null;
}

export interface PromoPreview {
  planId: number;
  label: string;
  selected: number;
  created: number;
  floored: number;
  overlaps: number;
  blocked: number;
  lines: PromoPreviewLine[];
}

export interface PromoPreviewLine {
  id: number;
  reference: string;
  name: string;
  priceTtc: string;
  finalTtc: string;
  margin: string | null;
  note: string | null;
  blocked: boolean;
}

export interface CampaignPrice {
  id: number;
  productId: number;
  reduction: string;
  reductionType: string;
  reductionTax: boolean;
  fixedPrice: string;
  from: string;
  to: string;
  groupId: number;
  countryId: number;
  fromQuantity: number;
  campaign: string | null;
  clientKey: string | null;
  spec: string | null;
  reference: string;
  name: string;
  priceTtc: string;
}

export interface PurgePreview {
  planId: number;
  label: string;
  lines: PurgeLine[];
}

export interface PurgeLine {
  id: number;
  code: string;
  name: string;
  to: string;
  carts: number;
}

export interface CombinationsInfo {
  reference: string;
  name: string;
  groups: AttributeGroup[];
  combinations: CombinationRow[];
  images: ProductImage[];
}

export interface AttributeGroup {
  id: number;
  name: string;
  isColor: boolean;
  values: AttributeValue[];
}

export interface AttributeValue {
  id: number;
  name: string;
  color: string;
}

export interface CombinationRow {
  id: number;
  productId: number;
  reference: string;
  ean13: string;
  priceImpact: string;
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

export interface ComboGrid {
  groups: AttributeGroup[];
  rows: ComboGridRow[];
  simple: number;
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
  priceImpact: string;
  finalTtc: string;
  quantity: number;
  default: boolean;
  imageIds: number[];
}

export interface ComboPreview {
  planId: number;
  label: string;
  changed: number;
  unchanged: number;
  products: number;
  negative: number;
  blockedReason: string | null;
  lines: ComboPreviewLine[];
}

export interface ComboPreviewLine {
  id: number;
  productReference: string;
  label: string;
  before: string;
  after: string;
}

export interface ProductDetail {
  id: number;
  reference: string;
  name: string;
  category: string;
  price: string;
  priceTtc: string;
  wholesalePrice: string;
  margin: string | null;
  quantity: number;
  ean13: string;
  active: boolean;
  imageId: number;
  weight: string;
  taxRate: string;
  defaultCategoryId: number;
  categories: Array<[number, string]>;
  history: HistoryRow[];
}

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

export interface ProductFields {
  fields: string[];
  taxRulesGroups: NamedRef[];
  items: ProductFieldValues[];
}

export interface ProductFieldValues {
  id: number;
  values: Record<string, string>;
}

export interface CellsPreview {
  planId: number;
  label: string;
  changed: number;
  unchanged: number;
  errors: number;
  lines: CellLine[];
}

export interface CellLine {
  id: number;
  reference: string;
  column: string;
  before: string;
  after: string;
  error: string | null;
}

export interface Opened {
  name: string;
  rows: number;
  headers: string[];
  samples: string[][];
  encoding: string;
  separator: string;
  mapping: Array<ImportField | null>;
  key: MatchKey;
  profiles: ImportProfile[];
  profile: string | null;
  fields: Array<[string, string]>;
  customerFields: Array<[string, string]>;
  customerMapping: Array<CustomerField | null>;
}

export interface ImportProfile {
  name: string;
  columns: Record<string, ImportField | null>;
  key: MatchKey;
}

export interface ImportPreview {
  planId: number;
  label: string;
  counts: ImportCounts;
  sent: number;
  lines: ImportLine[];
}

export interface ImportCounts {
  update: number;
  create: number;
  unchanged: number;
  missing: number;
  error: number;
}

export interface ImportLine {
  line: number;
  key: string;
  name: string;
  productId: number | null;
  action: ImportAction;
  diffs: ImportDiff[];
  detail: string;
}

export type ImportAction = "update" | "create" | "unchanged" | "missing" | "error";

export interface ImportDiff {
  field: ImportField;
  before: string;
  after: string;
}

export interface CustomerImportPreview {
  planId: number;
  label: string;
  counts: ImportCounts;
  sent: number;
  lines: CustomerImportLine[];
}

export interface CustomerImportLine {
  line: number;
  key: string;
  name: string;
  action: ImportAction;
  diffs: CustomerImportDiff[];
  detail: string;
}

export interface CustomerImportDiff {
  field: CustomerField;
  before: string;
  after: string;
}

export interface Progress {
  mode: SyncMode;
  done: number;
  total: number;
}

export interface BulkProgress {
  done: number;
  total: number;
  batch: number;
  batches: number;
}

/** The back end's events and the payload each carries. */
export interface EventPayloads {
  "sync-progress": Progress;
  "sales-progress": Progress;
  "bulk-progress": BulkProgress;
  "update-available": UpdateInfo;
}

/** The names of the commands the back end answers. */
export const COMMAND_NAMES = [
  "list_profiles",
  "save_profile",
  "delete_profile",
  "requirements",
  "test_connection",
  "catalog_open",
  "catalog_sync",
  "catalog_query",
  "catalog_positions",
  "catalog_selection",
  "category_tree",
  "field_preview",
  "price_preview",
  "category_preview",
  "bulk_apply",
  "bulk_cancel",
  "journal_list",
  "journal_detail",
  "journal_export",
  "undo_preview",
  "journal_retry_preview",
  "save_export",
  "catalog_export",
  "settings_info",
  "settings_backup",
  "prefs_get",
  "prefs_set",
  "views_get",
  "views_set",
  "module_status",
  "module_zip_save",
  "update_check",
  "update_set_channel",
  "update_install",
  "orders_list",
  "orders_list_live",
  "order_detail",
  "order_lines",
  "sales_sync",
  "orders_state_preview",
  "orders_tracking_preview",
  "order_tracking_plan",
  "orders_lock",
  "orders_pdf",
  "report_sales",
  "report_stock",
  "accounting_settings",
  "accounting_settings_save",
  "accounting_preview",
  "accounting_export",
  "categories_list",
  "category_texts",
  "category_edit_preview",
  "category_texts_preview",
  "category_image_preview",
  "texts_languages",
  "product_texts",
  "texts_preview",
  "products_duplicate_preview",
  "products_copy_images_preview",
  "customers_list",
  "customer_detail",
  "customers_by_product",
  "customers_groups_preview",
  "customers_newsletter_preview",
  "groups_list",
  "group_edit_preview",
  "promos_overview",
  "promo_preview",
  "campaign_prices",
  "campaign_delete_preview",
  "campaign_dates_preview",
  "campaign_duplicate_preview",
  "cart_rules",
  "cart_rules_purge_preview",
  "combinations_info",
  "combos_grid",
  "combinations_generate",
  "combinations_plan",
  "combos_preview",
  "combos_images_preview",
  "product_detail",
  "extra_fields",
  "extra_preview",
  "cells_preview",
  "import_open",
  "import_profile_save",
  "import_preview",
  "customer_import_preview",
  "import_errors_export",
] as const;

/** One method per command, named after it in lower camel case, taking its arguments in order. */
export function createGeneratedClient(send: Send) {
  return {
    listProfiles: () => send<StoredProfile[]>("list_profiles", {}),
    saveProfile: (input: ProfileInput) => send<StoredProfile>("save_profile", { input }),
    deleteProfile: (id: string) => send<null>("delete_profile", { id }),
    requirements: () => send<Requirements>("requirements", {}),
    testConnection: (input: ProfileInput) => send<ConnectionReport>("test_connection", { input }),
    catalogOpen: (profileId: string) => send<CatalogInfo>("catalog_open", { profileId }),
    catalogSync: (full: boolean) => send<SyncResult>("catalog_sync", { full }),
    catalogQuery: (query: GridQuery) => send<GridPage>("catalog_query", { query }),
    catalogPositions: (query: GridQuery, ids: number[]) => send<Positions>("catalog_positions", { query, ids }),
    catalogSelection: (query: GridQuery, ranges: Array<[number, number]>, hidden: number[]) =>
      send<Selection>("catalog_selection", { query, ranges, hidden }),
    categoryTree: (ids: number[]) => send<CategoryNode[]>("category_tree", { ids }),
    fieldPreview: (ids: number[], op: FieldOp) => send<FieldPreview>("field_preview", { ids, op }),
    pricePreview: (ids: number[], op: PriceOp) => send<Preview>("price_preview", { ids, op }),
    categoryPreview: (ids: number[], op: CategoryOp) => send<CategoryPreview>("category_preview", { ids, op }),
    bulkApply: (planId: number) => send<ApplyResult>("bulk_apply", { planId }),
    bulkCancel: () => send<null>("bulk_cancel", {}),
    journalList: () => send<ActionRow[]>("journal_list", {}),
    journalDetail: (actionId: number, kind: string) => send<JournalLine[]>("journal_detail", { actionId, kind }),
    journalExport: (actionId: number, kind: string) => send<string>("journal_export", { actionId, kind }),
    undoPreview: (actionId: number) => send<UndoPreview>("undo_preview", { actionId }),
    journalRetryPreview: (actionId: number, force: boolean) =>
      send<UndoPreview>("journal_retry_preview", { actionId, force }),
    saveExport: (name: string, content: string) => send<string>("save_export", { name, content }),
    catalogExport: (query: GridQuery, ids: number[], columns: string[]) =>
      send<string>("catalog_export", { query, ids, columns }),
    settingsInfo: () => send<SettingsInfo>("settings_info", {}),
    settingsBackup: () => send<string>("settings_backup", {}),
    prefsGet: () => send<string | null>("prefs_get", {}),
    prefsSet: (prefs: string) => send<null>("prefs_set", { prefs }),
    viewsGet: () => send<string | null>("views_get", {}),
    viewsSet: (views: string) => send<null>("views_set", { views }),
    moduleStatus: () => send<ModuleStatus>("module_status", {}),
    moduleZipSave: () => send<string>("module_zip_save", {}),
    updateCheck: () => send<UpdateInfo>("update_check", {}),
    updateSetChannel: (channel: string) => send<null>("update_set_channel", { channel }),
    updateInstall: () => send<null>("update_install", {}),
    ordersList: (since: string | null) => send<OrdersList>("orders_list", { since }),
    ordersListLive: () => send<OrdersList>("orders_list_live", {}),
    orderDetail: (id: number) => send<unknown>("order_detail", { id }),
    orderLines: (ids: number[]) => send<OrderLine[]>("order_lines", { ids }),
    salesSync: (full: boolean) => send<SalesReport | null>("sales_sync", { full }),
    ordersStatePreview: (ids: number[], stateId: number, email: boolean, skipShipped: boolean) =>
      send<StatePreview>("orders_state_preview", { ids, stateId, email, skipShipped }),
    ordersTrackingPreview: (text: string, shipState: number | null, email: boolean, overwrite: boolean) =>
      send<TrackingPreview>("orders_tracking_preview", { text, shipState, email, overwrite }),
    orderTrackingPlan: (id: number, tracking: string) => send<number>("order_tracking_plan", { id, tracking }),
    ordersLock: (ids: number[], op: string) => send<LockResult>("orders_lock", { ids, op }),
    ordersPdf: (ids: number[], kind: string, mode: string, from: string | null, to: string | null) =>
      send<PdfResult>("orders_pdf", { ids, kind, mode, from, to }),
    reportSales: (from: string, to: string) => send<SalesReportView>("report_sales", { from, to }),
    reportStock: () => send<StockReport>("report_stock", {}),
    accountingSettings: () => send<Settings>("accounting_settings", {}),
    accountingSettingsSave: (settings: Settings) => send<null>("accounting_settings_save", { settings }),
    accountingPreview: (from: string, to: string, settings: Settings) =>
      send<AccountingPreview>("accounting_preview", { from, to, settings }),
    accountingExport: (from: string, to: string, settings: Settings, format: AccountingFormat, what: string) =>
      send<string>("accounting_export", { from, to, settings, format, what }),
    categoriesList: () => send<CategoryNode[]>("categories_list", {}),
    categoryTexts: (id: number) => send<unknown>("category_texts", { id }),
    categoryEditPreview: (edit: CategoryEdit) => send<UndoPreview>("category_edit_preview", { edit }),
    categoryTextsPreview: (id: number, texts: Record<string, Record<string, string>>) =>
      send<UndoPreview>("category_texts_preview", { id, texts }),
    categoryImagePreview: (id: number, data: string | null) =>
      send<UndoPreview>("category_image_preview", { id, data }),
    textsLanguages: () => send<Language[]>("texts_languages", {}),
    productTexts: (id: number) => send<TextsData>("product_texts", { id }),
    textsPreview: (ids: number[], op: TextOp) => send<TextsPreview>("texts_preview", { ids, op }),
    productsDuplicatePreview: (ids: number[], nameSuffix: string, referenceSuffix: string, images: boolean) =>
      send<UndoPreview>("products_duplicate_preview", { ids, nameSuffix, referenceSuffix, images }),
    productsCopyImagesPreview: (ids: number[], source: number) =>
      send<UndoPreview>("products_copy_images_preview", { ids, source }),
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
    promosOverview: () => send<Promos>("promos_overview", {}),
    promoPreview: (ids: number[], op: PromoOp) => send<PromoPreview>("promo_preview", { ids, op }),
    campaignPrices: (label: string) => send<CampaignPrice[]>("campaign_prices", { label }),
    campaignDeletePreview: (label: string) => send<UndoPreview>("campaign_delete_preview", { label }),
    campaignDatesPreview: (label: string, from: string, to: string) =>
      send<UndoPreview>("campaign_dates_preview", { label, from, to }),
    campaignDuplicatePreview: (label: string, newLabel: string, from: string, to: string) =>
      send<UndoPreview>("campaign_duplicate_preview", { label, newLabel, from, to }),
    cartRules: (id: number | null) => send<unknown>("cart_rules", { id }),
    cartRulesPurgePreview: (nowLocal: string) => send<PurgePreview>("cart_rules_purge_preview", { nowLocal }),
    combinationsInfo: (productId: number) => send<CombinationsInfo>("combinations_info", { productId }),
    combosGrid: (productIds: number[]) => send<ComboGrid>("combos_grid", { productIds }),
    combinationsGenerate: (productId: number, values: number[], template: string, quantity: number, eanPrefix: string | null) =>
      send<Draft[]>("combinations_generate", { productId, values, template, quantity, eanPrefix }),
    combinationsPlan: (productId: number, drafts: Draft[]) =>
      send<UndoPreview>("combinations_plan", { productId, drafts }),
    combosPreview: (productIds: number[], comboIds: number[], op: ComboOp) =>
      send<ComboPreview>("combos_preview", { productIds, comboIds, op }),
    combosImagesPreview: (productIds: number[], comboIds: number[], images: Record<string, number[]>) =>
      send<ComboPreview>("combos_images_preview", { productIds, comboIds, images }),
    productDetail: (id: number) => send<ProductDetail>("product_detail", { id }),
    extraFields: () => send<ProductFields>("extra_fields", {}),
    extraPreview: (ids: number[], field: string, value: string, onlyIfEmpty: boolean) =>
      send<FieldPreview>("extra_preview", { ids, field, value, onlyIfEmpty }),
    cellsPreview: (edits: CellEdit[]) => send<CellsPreview>("cells_preview", { edits }),
    importOpen: (name: string, data: string) => send<Opened>("import_open", { name, data }),
    importProfileSave: (name: string, mapping: Array<ImportField | null>, key: MatchKey) =>
      send<ImportProfile[]>("import_profile_save", { name, mapping, key }),
    importPreview: (options: Options) => send<ImportPreview>("import_preview", { options }),
    customerImportPreview: (mapping: Array<CustomerField | null>) =>
      send<CustomerImportPreview>("customer_import_preview", { mapping }),
    importErrorsExport: (options: Options) => send<string>("import_errors_export", { options }),
  };
}
