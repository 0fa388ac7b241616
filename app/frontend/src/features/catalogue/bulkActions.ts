// The bulk dialogs the grid opens on selected products, as far as the shop's
// module allows each.

import type { Capability, CapabilityCheck } from "../../shop/capabilities";

/** The bulk dialogs the grid opens; `combos` is the bulk combinations dialog, `combinations` the generator of one product's. */
export type BulkKind =
  | "price"
  | "active"
  | "stock"
  | "categories"
  | "value"
  | "extra"
  | "promo"
  | "combos"
  | "combinations"
  | "texts"
  | "duplicate"
  | "copyImages";

const CAPABILITY: Partial<Record<BulkKind, Capability>> = {
  price: "bulk.price",
  active: "bulk.active",
  stock: "bulk.stock",
  categories: "bulk.categories",
  value: "bulk.fields",
  extra: "bulk.extra",
  promo: "promos",
  combos: "combinations",
  texts: "texts",
  duplicate: "products.duplicate",
  copyImages: "products.duplicate",
};

export interface BulkActions {
  /** Whether the shop's module lets the dialog open; a dialog that needs no capability always may. */
  allowed(kind: BulkKind): boolean;
  /** The tooltip of a dialog the module does not allow. */
  readonly tooltip: string;
  open(kind: BulkKind, ids: readonly number[]): void;
}

export function bulkActions(
  capabilities: CapabilityCheck,
  onOpenBulk?: (kind: BulkKind, ids: number[]) => void,
): BulkActions {
  return {
    allowed: (kind) => {
      const capability = CAPABILITY[kind];
      return capability === undefined || capabilities.has(capability);
    },
    tooltip: capabilities.tooltip,
    // Overlapping ranges and hidden ids can name a product twice; dialogs get each once.
    open: (kind, ids) => onOpenBulk?.(kind, [...new Set(ids)]),
  };
}
