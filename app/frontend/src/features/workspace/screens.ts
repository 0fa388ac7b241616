import type { Capability } from "../../shop/capabilities";

/** The screens of the workspace. */
export type Screen =
  "grid" | "promos" | "import" | "customers" | "categories" | "orders" | "reports" | "journal" | "settings";

export interface NavEntry {
  /** The screen it shows, or "picking" for the screen opened over the workspace. */
  target: Screen | "picking";
  label: string;
  anchor: string;
  capability?: Capability;
}

export const NAV_SECTIONS: ReadonlyArray<{ title: string; entries: NavEntry[] }> = [
  {
    title: "Données",
    entries: [
      { target: "grid", label: "Catalogue", anchor: "#catalogue" },
      { target: "promos", label: "Prix & promos", anchor: "#promos", capability: "promos" },
      { target: "import", label: "Import / export", anchor: "#import", capability: "import" },
      { target: "customers", label: "Clients", anchor: "#clients", capability: "customers" },
      { target: "categories", label: "Catégories", anchor: "#categories" },
    ],
  },
  {
    title: "Ventes",
    entries: [
      { target: "orders", label: "Commandes", anchor: "#commandes", capability: "orders" },
      { target: "picking", label: "Picking", anchor: "#picking", capability: "orders" },
      { target: "reports", label: "Rapports", anchor: "#rapports" },
    ],
  },
  {
    title: "Système",
    entries: [
      { target: "journal", label: "Journal", anchor: "#journal" },
      { target: "settings", label: "Configuration", anchor: "#configuration" },
    ],
  },
];

export const SCREEN_TITLES: Record<Screen, string> = {
  grid: "Catalogue",
  promos: "Prix & promos",
  import: "Import / export",
  customers: "Clients",
  categories: "Catégories",
  orders: "Commandes",
  reports: "Rapports",
  journal: "Journal",
  settings: "Configuration",
};
