// The grid's query as the catalogue commands receive it, and the category
// list of the category filter.

import type { CategoryNode, GridQuery } from "../../api/types";
import { treeOrder } from "../categories/tree";
import type { AdvancedFilter } from "./filter";
import type { QuickFilter, SortState } from "./views";

export interface QueryParts {
  /** Already debounced; trimmed here. */
  search: string;
  active: boolean | null;
  quick: QuickFilter | null;
  category: number | null;
  /** Already debounced; sent as edited. */
  adv: AdvancedFilter;
  sort: SortState;
}

/** The query without a page (offset and limit 0): its JSON text is its identity. */
export function buildQuery(parts: QueryParts): GridQuery {
  return {
    search: parts.search.trim(),
    active: parts.active,
    quick: parts.quick,
    category: parts.category,
    conditions: parts.adv.conditions.map((c) => ({ field: c.field, op: c.op, value: c.value })),
    any: parts.adv.any,
    sort: parts.sort.col,
    desc: parts.sort.desc,
    offset: 0,
    limit: 0,
  };
}

export function withPage(query: GridQuery, offset: number, limit: number): GridQuery {
  return { ...query, offset, limit };
}

export interface CategoryOption {
  id: number;
  /** The name indented by two no-break spaces per level below the shop's home. */
  label: string;
}

/**
 * The categories below the tree's top node, in tree order (siblings by
 * position), without the shop's root categories.
 */
export function categoryOptions(nodes: readonly CategoryNode[]): CategoryOption[] {
  return treeOrder(nodes)
    .filter((node) => !node.isRoot)
    .map((node) => ({ id: node.id, label: "\u00a0\u00a0".repeat(Math.max(0, node.depth - 2)) + node.name }));
}
