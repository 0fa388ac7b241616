import type { ModuleStatus } from "../api/types";

/** The module features the page greys out when the shop's module lacks them. */
export type Capability =
  | "promos"
  | "import"
  | "customers"
  | "orders"
  | "accounting"
  | "categories.write"
  | "bulk.price"
  | "bulk.active"
  | "bulk.stock"
  | "bulk.categories"
  | "bulk.fields"
  | "bulk.extra"
  | "combinations"
  | "texts"
  | "products.duplicate";

export interface CapabilityCheck {
  /** Whether the feature may be used. */
  has(capability: Capability): boolean;
  /** The tooltip of a feature that may not be used. */
  readonly tooltip: string;
}

/**
 * Until the module status is known (not answered yet, or failed) every feature
 * stays available: the back end still refuses what the module cannot do.
 */
export function capabilityCheck(status: ModuleStatus | null): CapabilityCheck {
  const available = status ? new Set(status.capabilities) : null;
  return {
    has: (capability) => available === null || available.has(capability),
    tooltip: `Nécessite la mise à jour du module tavoro (fourni : ${status?.bundled ?? "?"})`,
  };
}
