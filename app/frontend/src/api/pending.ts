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

/** The commands declared here, none of which the back end answers yet. */
export const PENDING_COMMANDS = [
  "catalog_export",
  "cells_preview",
  "customer_import_preview",
  "extra_fields",
  "extra_preview",
  "import_errors_export",
  "import_open",
  "import_preview",
  "import_profile_save",
  "product_detail",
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
