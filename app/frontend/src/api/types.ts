// JSON shapes exchanged with the back end. Keys are the wire keys; amounts
// and other exact decimals travel as strings and must stay strings until
// they are shown (a float would round them).

/** Decimal number written as text ("12.5", "-3"), never a JSON number. */
export type DecimalText = string;
/** Whole seconds since the UNIX epoch. */
export type EpochSeconds = number;

// ---- failures ----

export type AppErrorKind = "Network" | "Auth" | "Conflict" | "Validation" | "ModuleOutdated" | "Server";

/** A command failure raised by a command body; other failures are plain texts. */
export type AppErrorValue =
  | { kind: "Network" | "Auth" | "Validation" | "Server"; detail: string }
  | { kind: "Conflict"; detail: number }
  | { kind: "ModuleOutdated"; detail: { required: string; installed: string } };

// ---- profiles, connection test, settings, module, updates ----

export type ConnectionKind = "admin_api" | "webservice";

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

export interface ProfileInput {
  id: string | null;
  kind: ConnectionKind;
  name: string;
  url: string;
  clientId: string;
  /** null or "" keeps the secret already in the keychain. */
  secret: string | null;
  station: string;
  devInsecureTls: boolean;
  httpUser: string;
  /** null or "" keeps the stored password. */
  httpPassword: string | null;
}

export type StepStatus = "ok" | "warning" | "failed" | "skipped";

export interface ConnectionStep {
  id: string;
  label: string;
  status: StepStatus;
  detail: string | null;
  // The one snake-case key of the protocol.
  duration_ms: number;
}

export interface ConnectionReport {
  steps: ConnectionStep[];
}

export interface Requirements {
  scopes: string[];
  /** [resource, methods in lower case] */
  webservice: Array<[string, string[]]>;
}

export interface ModuleBundle {
  version: string;
  sha256: string;
  bytes: number;
}

export interface ModuleStatus {
  installed: string | null;
  bundled: string | null;
  capabilities: string[];
  error: string | null;
}

export interface ShopInfo {
  name: string;
  url: string;
  /** Display name: "AdminApi" or "Webservice". */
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
  lastSyncAt: EpochSeconds | null;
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

export type UpdateChannel = "stable" | "beta";

/** Result of "update_check" and payload of "update-available". */
export interface UpdateInfo {
  current: string;
  channel: string;
  version: string | null;
  notes: string | null;
}

// ---- catalogue ----

export interface CatalogInfo {
  profileId: string;
  name: string;
  url: string;
  station: string;
  count: number;
  lastSyncAt: EpochSeconds | null;
  needsFullSync: boolean;
}

export type SyncMode = "full" | "delta";

export interface SyncReport {
  mode: SyncMode;
  fullReason: string | null;
  upserted: number;
  deleted: number;
  totalLocal: number;
  /** [products on the shop, products in the local copy] when they differ. */
  mismatch: [number, number] | null;
}

export interface SyncResult {
  report: SyncReport;
  info: CatalogInfo;
}

export interface Condition {
  field: string;
  op: string;
  value?: string;
}

export interface GridQuery {
  search?: string;
  active?: boolean | null;
  quick?: "noEan" | "stockZero" | "belowCost" | null;
  category?: number | null;
  conditions?: Condition[];
  any?: boolean;
  sort?: string | null;
  desc?: boolean;
  offset: number;
  limit: number;
}

export interface GridRow {
  id: number;
  reference: string;
  name: string;
  category: string;
  price: DecimalText;
  priceTtc: DecimalText;
  wholesalePrice: DecimalText;
  margin: string | null;
  quantity: number;
  ean13: string;
  active: boolean;
  imageId: number;
}

export interface GridPage {
  total: number;
  rows: GridRow[];
}

export interface Positions {
  positions: number[];
  hidden: number[];
}

/** [start, end) row positions of one selected stretch of the grid. */
export type RowRange = [number, number];

export interface SelectionStats {
  count: number;
  sumPrice: DecimalText;
  avgPrice: DecimalText;
  sumStock: number;
}

export interface Selection {
  ids: number[];
  hidden: number[];
  stats: SelectionStats;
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

export interface HistoryRow {
  actionId: number;
  label: string;
  startedAt: EpochSeconds;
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

export interface Language {
  id: number;
  iso: string;
  name: string;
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

export interface TextsData {
  languages: Language[];
  items: ProductTexts[];
}

export interface NamedRef {
  id: number;
  name: string;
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

// ---- operations (arguments of the previews) ----

export type Rounding = "cent" | "x90" | "x99";

export interface PriceOp {
  change: "percent" | "amount" | "set";
  value: DecimalText;
  base: "ht" | "ttc";
  rounding: Rounding;
  marginFloor?: DecimalText | null;
}

export interface StockOp {
  mode: "set" | "adjust";
  value: number;
  floorZero: boolean;
}

export type ValueField = "reference" | "ean13" | "weight" | "wholesalePrice";

export interface SetValueOp {
  field: ValueField;
  value: string;
  onlyIfEmpty?: boolean;
}

export type FieldOp =
  | { kind: "active"; active: boolean }
  | ({ kind: "stock" } & StockOp)
  | ({ kind: "value" } & SetValueOp);

export type TextField = "name" | "descriptionShort" | "metaTitle" | "metaDescription" | "linkRewrite";

export interface TextOp {
  mode: "template" | "replace";
  fields: TextField[];
  langs: number[];
  templates?: Array<[TextField, string]>;
  search?: string;
  replace?: string;
  caseSensitive?: boolean;
}

export interface CategoryOp {
  mode: "add" | "remove" | "replace";
  categories: number[];
  defaultCategory?: number | null;
}

export type CategoryEdit =
  | { kind: "create"; name: string; parentId: number; active: boolean }
  | { kind: "rename"; id: number; name: string }
  | { kind: "active"; ids: number[]; active: boolean }
  | { kind: "move"; id: number; parentId: number; position: number }
  | { kind: "delete"; id: number };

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

// ---- previews and apply ----

export interface PreviewHead {
  planId: number;
  label: string;
}

export interface UndoPreview extends PreviewHead {
  /** Number of changes in the stored plan. */
  lines: number;
}

export type PriceAlert = "not_positive" | "below_cost" | "big_change" | "raised_to_floor";

export interface PreviewLine {
  id: number;
  reference: string;
  name: string;
  wholesalePrice: DecimalText;
  before: DecimalText;
  after: DecimalText;
  afterTtc: DecimalText;
  margin: string | null;
  alerts: PriceAlert[];
}

export interface PricePreview extends PreviewHead {
  selected: number;
  changed: number;
  unchanged: number;
  blocked: number;
  belowCost: number;
  bigChange: number;
  raisedToFloor: number;
  avgChange: DecimalText;
  lines: PreviewLine[];
}

export interface FieldLine {
  id: number;
  reference: string;
  name: string;
  before: string;
  after: string;
}

export interface FieldPreview extends PreviewHead {
  selected: number;
  changed: number;
  unchanged: number;
  negative: number;
  blockedReason: string | null;
  lines: FieldLine[];
}

export interface CategoryPreviewLine {
  id: number;
  reference: string;
  name: string;
  before: number[];
  after: number[];
  defaultBefore: number;
  defaultAfter: number;
  blocked: "no_category_left" | "default_removed" | null;
}

export interface CategoryPreview extends PreviewHead {
  selected: number;
  changed: number;
  unchanged: number;
  blocked: number;
  added: number;
  removed: number;
  lines: CategoryPreviewLine[];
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

export interface TextDiff {
  field: TextField;
  before: string;
  after: string;
  length: number;
  limit: number | null;
}

export interface TextLine {
  id: number;
  reference: string;
  name: string;
  lang: string;
  diffs: TextDiff[];
  alerts: string[];
}

export interface TextsPreview extends PreviewHead {
  texts: number;
  products: number;
  tooLongTitle: number;
  tooLongDescription: number;
  emptyVariable: number;
  blocked: number;
  lines: TextLine[];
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

export interface OrderPreviewLine {
  id: number;
  reference: string;
  customer: string;
  stateId: number;
  newStateId: number | null;
  tracking: string;
  note: string | null;
  level: "off" | "warn" | "err" | null;
}

export interface StatePreview extends PreviewHead {
  changed: number;
  emails: number;
  excluded: number;
  alreadyShipped: number;
  locked: number;
  noTracking: number;
  lines: OrderPreviewLine[];
}

export interface TrackingLine {
  line: number;
  input: string;
  orderId: number | null;
  reference: string;
  customer: string;
  tracking: string;
  carrier: string;
  status: "found" | "missing" | "same" | "has_tracking" | "empty" | "locked";
}

export interface TrackingPreview extends PreviewHead {
  read: number;
  matched: number;
  hasTracking: number;
  errors: number;
  lines: TrackingLine[];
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

export interface LineResult {
  id: number;
  status: LineStatus;
  message: string | null;
  current: string | null;
}

export interface RunReport {
  ok: number;
  conflicts: number;
  errors: number;
  notSent: number;
  stopped: string | null;
  problems: LineResult[];
}

export interface ApplyResult {
  actionId: number;
  label: string;
  report: RunReport;
}

// ---- journal ----

export interface ActionRow {
  id: number;
  kind: string;
  label: string;
  startedAt: EpochSeconds;
  finishedAt: EpochSeconds | null;
  status: string;
  ok: number;
  conflicts: number;
  errors: number;
  message: string | null;
  undoOf: number | null;
  undoneBy: number | null;
}

export interface LineRow {
  productId: number;
  field: string;
  old: string;
  new: string;
  status: string;
  message: string | null;
}

export interface JournalLine extends LineRow {
  label: string;
}

// ---- combinations ----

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

// ---- orders, customers, reports ----

export interface OrderRow {
  id: number;
  reference: string;
  customerId: number;
  date: string;
  stateId: number;
  totalPaid: DecimalText;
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

export interface OrdersList {
  items: OrderRow[];
  states: OrderState[];
  carriers: NamedRef[];
  station: string;
  cachedAt: EpochSeconds | null;
}

export interface OrderLine {
  orderId: number;
  productId: number;
  attributeId: number;
  name: string;
  reference: string;
  ean13: string;
  quantity: number;
  unitPrice: DecimalText;
  location: string;
  stock: number;
  imageId: number;
}

export interface LockResult {
  taken: number[];
  /** [order id, refusal text] */
  refused: Array<[number, string]>;
}

export interface PdfResult {
  path: string | null;
  files: number;
  missing: number[];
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
  cachedAt: EpochSeconds | null;
}

export interface GroupRow {
  id: number;
  name: string;
  reduction: string;
  taxIncluded: boolean;
  showPrices: boolean;
  system: boolean;
}

export interface SalesSyncReport {
  mode: SyncMode;
  orders: number;
  customers: number;
  changed: number;
}

export interface ReportLine {
  key: string;
  label: string;
  orders: number;
  revenue: number | null;
}

export interface SalesReportView {
  orders: number;
  revenue: number | null;
  customers: number;
  byDay: ReportLine[];
  byPayment: ReportLine[];
  byCountry: ReportLine[];
  byCarrier: ReportLine[];
  byState: ReportLine[];
  topCustomers: ReportLine[];
  states: OrderState[];
  carriers: NamedRef[];
  cachedAt: EpochSeconds | null;
}

export interface StockLine {
  label: string;
  products: number;
  active: number;
  units: number;
  valueCost: number | null;
  valueRetail: number | null;
  outOfStock: number;
  negative: number;
  noCost: number;
}

export interface StockReport {
  total: StockLine;
  byCategory: StockLine[];
}

// ---- events ----

/** Payload of "sync-progress" and "sales-progress". */
export interface Progress {
  mode: SyncMode;
  done: number;
  total: number;
}

/** Payload of "bulk-progress", sent after every answered batch. */
export interface BulkProgress {
  done: number;
  total: number;
  batch: number;
  batches: number;
}
