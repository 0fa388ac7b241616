// The category tree as the dialogs and the grid's filter list it.

import type { CategoryNode } from "../../api/types";

const bySiblingOrder = (a: CategoryNode, b: CategoryNode) => a.position - b.position || a.id - b.id;

/**
 * Tree order: every category followed by its children (by position, then
 * id), starting below the top nodes (those without a known parent), which
 * are left out. A category met twice (a damaged tree) is listed once.
 */
export function treeOrder(nodes: readonly CategoryNode[]): CategoryNode[] {
  const ids = new Set(nodes.map((n) => n.id));
  const children = new Map<number, CategoryNode[]>();
  const tops: CategoryNode[] = [];
  for (const node of nodes) {
    if (node.parentId === 0 || !ids.has(node.parentId)) tops.push(node);
    else children.set(node.parentId, [...(children.get(node.parentId) ?? []), node]);
  }
  const out: CategoryNode[] = [];
  const visited = new Set<number>();
  const walk = (node: CategoryNode, top: boolean) => {
    if (visited.has(node.id)) return;
    visited.add(node.id);
    if (!top) out.push(node);
    for (const child of (children.get(node.id) ?? []).sort(bySiblingOrder)) walk(child, false);
  };
  for (const top of [...tops].sort(bySiblingOrder)) walk(top, true);
  return out;
}

/**
 * The ids shown under a filter: all with a blank filter; otherwise every
 * category whose name holds the text (trimmed, any case) and its ancestors.
 */
export function visibleIds(nodes: readonly CategoryNode[], filter: string): Set<number> {
  const text = filter.trim().toLocaleLowerCase("fr");
  if (text === "") return new Set(nodes.map((n) => n.id));
  const byId = new Map(nodes.map((n) => [n.id, n]));
  const shown = new Set<number>();
  for (const node of nodes) {
    if (!node.name.toLocaleLowerCase("fr").includes(text)) continue;
    for (let at: CategoryNode | undefined = node; at && !shown.has(at.id); at = byId.get(at.parentId)) shown.add(at.id);
  }
  return shown;
}

/** The batches of 50 products a texts edit takes: at least one. */
export function batchesOf50(products: number): number {
  return Math.max(1, Math.ceil(products / 50));
}
