import { invoke } from "../bridge";
import { daysAgoDate } from "../format";
import { trackBusy } from "../state/busy";
import type {
  AccountingFormat,
  AccountingSettings,
  ActionRow,
  ApplyResult,
  CatalogInfo,
  CategoryEdit,
  CategoryNode,
  CategoryOp,
  CategoryPreview,
  CellEdit,
  CellsPreview,
  ComboGrid,
  ComboOp,
  ComboPreview,
  CombinationsInfo,
  ConnectionReport,
  CustomerField,
  CustomersList,
  CustomersPreview,
  Draft,
  FieldOp,
  FieldPreview,
  GridPage,
  GridQuery,
  GroupEdit,
  GroupRow,
  ImportField,
  ImportOpened,
  ImportOptions,
  ImportPreview,
  JournalLine,
  Language,
  LockResult,
  MatchKey,
  ModuleStatus,
  OrderLine,
  OrdersList,
  PdfResult,
  Positions,
  PriceOp,
  PricePreview,
  ProductDetail,
  ProductFields,
  ProfileInput,
  PromoOp,
  PromoPreview,
  PurgePreview,
  Requirements,
  RowRange,
  SalesReportView,
  SalesSyncReport,
  Selection,
  SettingsInfo,
  StatePreview,
  StockReport,
  StoredProfile,
  SyncResult,
  TextOp,
  TextsData,
  TextsPreview,
  TrackingPreview,
  UndoPreview,
  UpdateChannel,
  UpdateInfo,
} from "./types";

/** Sends one command: its name and one JSON object of camelCase arguments. */
export type Send = <T>(name: string, args: Record<string, unknown>) => Promise<T>;

/** The page's road to every command: through the window, counted by the busy indicator. */
export const sendCommand: Send = <T>(name: string, args: Record<string, unknown>) =>
  trackBusy(() => invoke<T>(name, args));

/** Raised by `viewsSet` when the saved views of the open shop have not been read yet. */
export const VIEWS_NOT_READ = "vues enregistrées pas encore lues";

// How many days of orders the orders screen lists when no start is given.
const ORDERS_DEFAULT_DAYS = 90;

/**
 * One method per back-end command, named after it in lower camel case, taking
 * its arguments in the command's order. Each resolves with the command's JSON
 * result or rejects with its failure unchanged.
 */
export function createCommandClient(send: Send = sendCommand) {
  // Writing the saved views before they were read would replace the user's
  // views with whatever the page started with; a shop opening starts a new
  // round, and only a read begun in that round unlocks writing.
  let openRound = 0;
  let viewsReadRound = -1;

  return {
    // ---- profiles, settings, module and updates ----
    listProfiles: () => send<StoredProfile[]>("list_profiles", {}),
    saveProfile: (input: ProfileInput) => send<StoredProfile>("save_profile", { input }),
    deleteProfile: (id: string) => send<null>("delete_profile", { id }),
    testConnection: (input: ProfileInput) => send<ConnectionReport>("test_connection", { input }),
    requirements: () => send<Requirements>("requirements", {}),
    moduleStatus: () => send<ModuleStatus>("module_status", {}),
    /** Resolves with the full path of the saved archive. */
    moduleZipSave: () => send<string>("module_zip_save", {}),
    settingsInfo: () => send<SettingsInfo>("settings_info", {}),
    /** Resolves with the full path of the backup file. */
    settingsBackup: () => send<string>("settings_backup", {}),
    /** The stored preferences text of the open shop, or null. */
    prefsGet: () => send<string | null>("prefs_get", {}),
    prefsSet: (prefs: string) => send<null>("prefs_set", { prefs }),
    /** The stored saved-views text of the open shop, or null. */
    viewsGet: async () => {
      const round = openRound;
      const views = await send<string | null>("views_get", {});
      if (round === openRound) viewsReadRound = round;
      return views;
    },
    viewsSet: (views: string) =>
      viewsReadRound === openRound ? send<null>("views_set", { views }) : Promise.reject(new Error(VIEWS_NOT_READ)),
    updateCheck: () => send<UpdateInfo>("update_check", {}),
    updateSetChannel: (channel: UpdateChannel) => send<null>("update_set_channel", { channel }),
    /** Answers only on failure: on success the application restarts. */
    updateInstall: () => send<null>("update_install", {}),

    // ---- catalogue ----
    catalogOpen: (profileId: string) => {
      openRound += 1;
      return send<CatalogInfo>("catalog_open", { profileId });
    },
    catalogSync: (full: boolean) => send<SyncResult>("catalog_sync", { full }),
    catalogQuery: (query: GridQuery) => send<GridPage>("catalog_query", { query }),
    catalogPositions: (query: GridQuery, ids: number[]) => send<Positions>("catalog_positions", { query, ids }),
    catalogSelection: (query: GridQuery, ranges: RowRange[], hidden: number[]) =>
      send<Selection>("catalog_selection", { query, ranges, hidden }),
    /** Resolves with the full path of the written file. */
    catalogExport: (query: GridQuery, ids: number[], columns: string[]) =>
      send<string>("catalog_export", { query, ids, columns }),
    productDetail: (id: number) => send<ProductDetail>("product_detail", { id }),
    cellsPreview: (edits: CellEdit[]) => send<CellsPreview>("cells_preview", { edits }),

    // ---- plans and apply ----
    pricePreview: (ids: number[], op: PriceOp) => send<PricePreview>("price_preview", { ids, op }),
    fieldPreview: (ids: number[], op: FieldOp) => send<FieldPreview>("field_preview", { ids, op }),
    extraFields: () => send<ProductFields>("extra_fields", {}),
    extraPreview: (ids: number[], field: string, value: string, onlyIfEmpty: boolean) =>
      send<FieldPreview>("extra_preview", { ids, field, value, onlyIfEmpty }),
    categoryTree: (ids: number[]) => send<CategoryNode[]>("category_tree", { ids }),
    categoryPreview: (ids: number[], op: CategoryOp) => send<CategoryPreview>("category_preview", { ids, op }),
    textsLanguages: () => send<Language[]>("texts_languages", {}),
    textsPreview: (ids: number[], op: TextOp) => send<TextsPreview>("texts_preview", { ids, op }),
    productTexts: (id: number) => send<TextsData>("product_texts", { id }),
    productsDuplicatePreview: (ids: number[], nameSuffix: string, referenceSuffix: string, images: boolean) =>
      send<UndoPreview>("products_duplicate_preview", { ids, nameSuffix, referenceSuffix, images }),
    productsCopyImagesPreview: (ids: number[], source: number) =>
      send<UndoPreview>("products_copy_images_preview", { ids, source }),
    bulkApply: (planId: number) => send<ApplyResult>("bulk_apply", { planId }),
    bulkCancel: () => send<null>("bulk_cancel", {}),
    undoPreview: (actionId: number) => send<UndoPreview>("undo_preview", { actionId }),

    // ---- journal ----
    journalList: () => send<ActionRow[]>("journal_list", {}),
    journalDetail: (actionId: number, kind: string) => send<JournalLine[]>("journal_detail", { actionId, kind }),
    /** Resolves with the full path of the written file. */
    journalExport: (actionId: number, kind: string) => send<string>("journal_export", { actionId, kind }),
    journalRetryPreview: (actionId: number, force: boolean) =>
      send<UndoPreview>("journal_retry_preview", { actionId, force }),

    // ---- categories ----
    categoriesList: () => send<CategoryNode[]>("categories_list", {}),
    categoryTexts: (id: number) => send<unknown>("category_texts", { id }),
    /** `texts`: language id (as text) → field name → new text. */
    categoryTextsPreview: (id: number, texts: Record<string, Record<string, string>>) =>
      send<UndoPreview>("category_texts_preview", { id, texts }),
    /** `data`: the image's content, or null. */
    categoryImagePreview: (id: number, data: string | null) => send<UndoPreview>("category_image_preview", { id, data }),
    categoryEditPreview: (edit: CategoryEdit) => send<UndoPreview>("category_edit_preview", { edit }),

    // ---- combinations ----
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

    // ---- orders and reports ----
    /** `since`: YYYY-MM-DD; by default the last 90 days. */
    ordersList: (since: string = daysAgoDate(ORDERS_DEFAULT_DAYS)) => send<OrdersList>("orders_list", { since }),
    ordersListLive: () => send<OrdersList>("orders_list_live", {}),
    salesSync: (full: boolean) => send<SalesSyncReport>("sales_sync", { full }),
    orderLines: (ids: number[]) => send<OrderLine[]>("order_lines", { ids }),
    orderDetail: (id: number) => send<unknown>("order_detail", { id }),
    ordersStatePreview: (ids: number[], stateId: number, email: boolean, skipShipped: boolean) =>
      send<StatePreview>("orders_state_preview", { ids, stateId, email, skipShipped }),
    ordersTrackingPreview: (text: string, shipState: number | null, email: boolean, overwrite: boolean) =>
      send<TrackingPreview>("orders_tracking_preview", { text, shipState, email, overwrite }),
    orderTrackingPlan: (id: number, tracking: string) => send<UndoPreview>("order_tracking_plan", { id, tracking }),
    ordersLock: (ids: number[], op: string) => send<LockResult>("orders_lock", { ids, op }),
    ordersPdf: (ids: number[], kind: string, mode: string, from: string | null = null, to: string | null = null) =>
      send<PdfResult>("orders_pdf", { ids, kind, mode, from, to }),
    reportSales: (from: string, to: string) => send<SalesReportView>("report_sales", { from, to }),
    reportStock: () => send<StockReport>("report_stock", {}),
    accountingSettings: () => send<AccountingSettings>("accounting_settings", {}),
    accountingSettingsSave: (settings: AccountingSettings) => send<unknown>("accounting_settings_save", { settings }),
    accountingPreview: (from: string, to: string, settings: AccountingSettings) =>
      send<unknown>("accounting_preview", { from, to, settings }),
    accountingExport: (from: string, to: string, settings: AccountingSettings, format: AccountingFormat, what: string) =>
      send<unknown>("accounting_export", { from, to, settings, format, what }),

    // ---- customers, groups and promotions ----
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

    // ---- import and files ----
    importOpen: (name: string, data: string) => send<ImportOpened>("import_open", { name, data }),
    importProfileSave: (name: string, mapping: Array<ImportField | null>, key: MatchKey) =>
      send<unknown[]>("import_profile_save", { name, mapping, key }),
    importPreview: (options: ImportOptions) => send<ImportPreview>("import_preview", { options }),
    /** Resolves with the full path of the written file. */
    importErrorsExport: (options: ImportOptions) => send<string>("import_errors_export", { options }),
    customerImportPreview: (mapping: Array<CustomerField | null>) =>
      send<ImportPreview>("customer_import_preview", { mapping }),
    /** Resolves with the full path of the written file. */
    saveExport: (name: string, content: string) => send<string>("save_export", { name, content }),
  };
}

export type CommandClient = ReturnType<typeof createCommandClient>;

/** The page's one client. */
export const commands: CommandClient = createCommandClient();
