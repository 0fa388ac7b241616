// The categories screen's reading of the category list: tree shape, paths,
// drop targets, moves and the texts of an edit's outcome.

import type { ApplyResult, CategoryNode, RunReport } from "../../api/types";

export type DropZone = "before" | "after" | "inside";

/** What a "move" edit needs besides the category's id. */
export interface MoveTarget {
  parentId: number;
  position: number;
}

/** Puts a moved category last among its new siblings. */
export const LAST_PLACE = 1_000_000;

const bySiblingOrder = (a: CategoryNode, b: CategoryNode) => a.position - b.position || a.id - b.id;

/** Top-level nodes cannot be dragged, deactivated, deleted or moved from the screen. */
export function isTopLevel(node: CategoryNode): boolean {
  return node.parentId === 0 || node.isRoot;
}

export class CategoryIndex {
  readonly byId: Map<number, CategoryNode>;
  private readonly children = new Map<number, CategoryNode[]>();

  constructor(readonly nodes: readonly CategoryNode[]) {
    this.byId = new Map(nodes.map((node) => [node.id, node]));
    for (const node of nodes) this.children.set(node.parentId, [...(this.children.get(node.parentId) ?? []), node]);
    for (const list of this.children.values()) list.sort(bySiblingOrder);
  }

  childrenOf(id: number): CategoryNode[] {
    return this.children.get(id) ?? [];
  }

  /** The displayed tree starts with the children of the nodes without a parent. */
  roots(): CategoryNode[] {
    return this.childrenOf(0).flatMap((top) => this.childrenOf(top.id));
  }

  /**
   * The ancestors from the highest one that has a parent down to the direct
   * parent. A category met twice (a damaged tree) ends the walk.
   */
  path(node: CategoryNode): CategoryNode[] {
    const out: CategoryNode[] = [];
    const seen = new Set<number>([node.id]);
    for (let at = this.byId.get(node.parentId); at && at.parentId !== 0 && !seen.has(at.id);) {
      seen.add(at.id);
      out.unshift(at);
      at = this.byId.get(at.parentId);
    }
    return out;
  }

  /** The category and everything below it. */
  subtree(id: number): Set<number> {
    const out = new Set<number>();
    const walk = (at: number) => {
      if (out.has(at)) return;
      out.add(at);
      for (const child of this.childrenOf(at)) walk(child.id);
    };
    walk(id);
    return out;
  }

  /** The rows of the tree, each with its level, below the expanded categories only. */
  rows(expanded: ReadonlySet<number>): Array<{ node: CategoryNode; level: number }> {
    const out: Array<{ node: CategoryNode; level: number }> = [];
    const seen = new Set<number>();
    const walk = (node: CategoryNode, level: number) => {
      if (seen.has(node.id)) return;
      seen.add(node.id);
      out.push({ node, level });
      if (expanded.has(node.id)) for (const child of this.childrenOf(node.id)) walk(child, level + 1);
    };
    for (const root of this.roots()) walk(root, 0);
    return out;
  }

  /** The categories other than the parentless ones whose name holds the text (trimmed, any case). */
  search(text: string): CategoryNode[] {
    const wanted = text.trim().toLocaleLowerCase("fr");
    return this.nodes.filter((node) => node.parentId !== 0 && node.name.toLocaleLowerCase("fr").includes(wanted));
  }

  /** The new parents offered for a category, in tree order, each with its indentation level. */
  parentChoices(node: CategoryNode): Array<{ node: CategoryNode; level: number }> {
    const excluded = this.subtree(node.id);
    const out: Array<{ node: CategoryNode; level: number }> = [];
    const seen = new Set<number>();
    const walk = (at: CategoryNode) => {
      if (seen.has(at.id) || excluded.has(at.id)) return;
      seen.add(at.id);
      if (at.id !== node.parentId) out.push({ node: at, level: this.path(at).length });
      for (const child of this.childrenOf(at.id)) walk(child);
    };
    for (const root of this.roots()) walk(root);
    return out;
  }

  /** The place of a category among its siblings, from 0, and their number. */
  rank(node: CategoryNode): { index: number; count: number } {
    const siblings = this.childrenOf(node.parentId);
    return { index: siblings.findIndex((s) => s.id === node.id), count: siblings.length };
  }

  /** The move a drop makes, or null when the target is the dragged category or below it. */
  dropMove(draggedId: number, targetId: number, zone: DropZone): MoveTarget | null {
    const target = this.byId.get(targetId);
    if (!target || this.subtree(draggedId).has(targetId)) return null;
    if (zone === "inside") {
      return { parentId: target.id, position: this.childrenOf(target.id).filter((c) => c.id !== draggedId).length };
    }
    const siblings = this.childrenOf(target.parentId).filter((c) => c.id !== draggedId);
    const index = siblings.findIndex((s) => s.id === target.id);
    return { parentId: target.parentId, position: index + (zone === "after" ? 1 : 0) };
  }

  /** After a creation: the newest child of the parent with that name. */
  created(parentId: number, name: string): CategoryNode | null {
    const matches = this.childrenOf(parentId).filter((c) => c.name === name);
    return matches.reduce<CategoryNode | null>((best, c) => (best === null || c.id > best.id ? c : best), null);
  }
}

/** The zone of a drop from the pointer's height within the row (0 at its top, 1 at its bottom). */
export function dropZone(target: CategoryNode, ratio: number): DropZone {
  if (isTopLevel(target)) return "inside";
  if (ratio < 0.28) return "before";
  if (ratio > 0.72) return "after";
  return "inside";
}

/** The warning an apply report carries, or null when every line went through. */
export function reportWarning(report: RunReport): string | null {
  if (report.problems.length === 0 && report.conflicts === 0 && report.errors === 0) return null;
  const first = report.problems[0];
  if (first?.message) return first.message;
  const conflict = first ? first.status === "conflict" : report.conflicts > 0;
  return conflict ? "Modifiée entre-temps sur la boutique : synchronisez puis réessayez." : "Refusé par la boutique.";
}

/** The message after an undo. */
export function undoMessage(result: ApplyResult, label: string): { text: string; good: boolean } {
  const { report } = result;
  if (report.problems.length === 0 && report.conflicts === 0 && report.errors === 0) {
    return { text: `Annulé : ${label}`, good: true };
  }
  return { text: `Annulation incomplète : ${report.problems[0]?.message ?? "conflit"}`, good: false };
}

/** The four texts of a category in one language. */
export type CategoryTextFields = Record<"metaTitle" | "metaDescription" | "linkRewrite" | "description", string>;

export const CATEGORY_TEXT_FIELDS: ReadonlyArray<{
  key: keyof CategoryTextFields;
  label: string;
  limit: number | null;
}> = [
  { key: "metaTitle", label: "Balise titre", limit: 70 },
  { key: "metaDescription", label: "Balise meta description", limit: 160 },
  { key: "linkRewrite", label: "URL simplifiée", limit: null },
  { key: "description", label: "Description (HTML)", limit: null },
];

export interface CategoryTexts {
  languages: Array<{ id: number; name: string }>;
  texts: Record<string, CategoryTextFields>;
  hasImage: boolean;
}

const text = (value: unknown) => (typeof value === "string" ? value : "");

/** The module's answer for one category, passed on unchanged by the back end, read defensively. */
export function readCategoryTexts(answer: unknown): CategoryTexts {
  const doc = (answer ?? {}) as Record<string, unknown>;
  const languages = Array.isArray(doc.languages)
    ? doc.languages.map((l: Record<string, unknown>) => ({ id: Number(l.id), name: text(l.name) }))
    : [];
  const texts: Record<string, CategoryTextFields> = {};
  const raw = (doc.texts ?? {}) as Record<string, Record<string, unknown>>;
  for (const [lang, fields] of Object.entries(raw)) {
    texts[lang] = {
      metaTitle: text(fields?.metaTitle),
      metaDescription: text(fields?.metaDescription),
      linkRewrite: text(fields?.linkRewrite),
      description: text(fields?.description),
    };
  }
  return { languages, texts, hasImage: doc.hasImage === true };
}
