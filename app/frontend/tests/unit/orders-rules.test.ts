import { describe, expect, test } from "vitest";

import type { NamedRef, OrderRow, OrderState } from "../../src/api/types";
import { flatCsvCell } from "../../src/format/csv";
import {
  documentMessages,
  idsByLocation,
  initialDocumentsChoice,
  stateAlerts,
  stateApplyLabel,
  trackingApplyLabel,
} from "../../src/features/orders/dialogRules";
import {
  allShownSelected,
  applyFailure,
  copyTimeLabel,
  filterOrders,
  keepSelectable,
  ordersCsv,
  selectionText,
  shippedState,
  syncLabel,
  toggleAllShown,
  NO_FILTER,
  OrderIndex,
  type OrderFilter,
} from "../../src/features/orders/rules";
import { orderRow } from "./rows";

const state = (id: number, flags: Partial<OrderState> = {}): OrderState => ({
  id,
  name: `S${id}`,
  color: "",
  paid: false,
  shipped: false,
  delivery: false,
  sendEmail: false,
  closed: false,
  ...flags,
});
const STATES = [
  state(1),
  state(2, { paid: true }),
  state(4, { paid: true, shipped: true }),
  state(5, { paid: true, shipped: true, delivery: true }),
];
const CARRIERS = [
  { id: 1, name: "Colissimo" },
  { id: 2, name: "Chronopost" },
];
const order = orderRow;
const NOW = Date.parse("2026-03-14T09:30:00Z");

describe("order filters and counters", () => {
  const orders = [
    order(1, { stateId: 4 }), // shipped without tracking
    order(2, { stateId: 4, tracking: "6A1", carrierId: 2 }),
    order(3, { stateId: 1, date: "2026-03-11 09:29:59" }), // unpaid for more than 72 h
    order(4, { stateId: 1, date: "2026-03-11 09:30:01" }), // not yet
    order(5, { stateId: 99 }), // state unknown: no queue
    order(6, { email: "paul@exemple.fr", firstname: "Paul" }),
  ];
  // One index serves every case, as one loaded list serves every key typed.
  const index = new OrderIndex(orders, STATES, CARRIERS, NOW);
  const filtered = (filter: OrderFilter) => filterOrders(index, filter);
  test.each([
    [{}, [1, 2, 3, 4, 5, 6]],
    [{ search: "  PAUL " }, [6]],
    [{ search: "6a1" }, [2]],
    [{ queue: "noTracking" }, [1]],
    [{ queue: "unpaid" }, [3]],
    [{ carrierId: 2 }, [2]],
    [{ stateId: 4 }, [1, 2]],
  ] as const)("%o shows %o", (change, ids) => {
    const result = filtered({ ...NO_FILTER, ...change });
    expect(result.shown.map((o) => o.id)).toEqual(ids);
  });

  test("queues count every order whatever the filters; carriers follow the state filter, not the carrier", () => {
    const base = filtered(NO_FILTER);
    const narrowed = filtered({ ...NO_FILTER, search: "paul", carrierId: 2 });
    expect(narrowed.queueCounts).toEqual(base.queueCounts);
    expect(base.queueCounts).toEqual({ noTracking: 1, unpaid: 1 });
    const shipped = filtered({ ...NO_FILTER, stateId: 4, carrierId: 2 });
    expect(shipped.carrierCounts.map((c) => [c.carrier.name, c.count])).toEqual([
      ["Colissimo", 1],
      ["Chronopost", 1],
    ]);
    // States listed in their own order, only those present, over the base set.
    expect(shipped.stateCounts.map((s) => [s.state.id, s.count])).toEqual([[4, 1]]);
    expect(base.stateCounts.map((s) => s.state.id)).toEqual([1, 2, 4]);
    expect(base.all).toBe(6);
  });
});

// The filter as the screen had it before one pass replaced it: searched,
// then filtered, then counted, each over the whole list. Kept as the
// reference the one-pass filter must answer exactly as.
function referenceFilter(
  orders: OrderRow[],
  states: OrderState[],
  carriers: NamedRef[],
  filter: OrderFilter,
  now: number,
) {
  const matchesSearch = (row: OrderRow, search: string) => {
    const needle = search.trim().toLowerCase();
    if (needle === "") return true;
    return [row.reference, String(row.id), row.firstname, row.lastname, row.email, row.tracking].some((text) =>
      (text ?? "").toLowerCase().includes(needle),
    );
  };
  const byId = new Map(states.map((entry) => [entry.id, entry]));
  const unpaidBefore = new Date(now - 72 * 3_600_000).toISOString().slice(0, 19).replace("T", " ");
  const noTracking = (row: OrderRow) => {
    const entry = byId.get(row.stateId);
    return entry !== undefined && entry.shipped && row.tracking === "";
  };
  const unpaid = (row: OrderRow) => {
    const entry = byId.get(row.stateId);
    return entry !== undefined && !entry.paid && !entry.shipped && !entry.closed && row.date < unpaidBefore;
  };
  const inQueue = filter.queue === "noTracking" ? noTracking : unpaid;
  const searched = filter.search.trim() === "" ? orders : orders.filter((row) => matchesSearch(row, filter.search));
  const base = searched.filter(
    (row) =>
      (filter.carrierId === null || row.carrierId === filter.carrierId) && (filter.queue === null || inQueue(row)),
  );
  const shown = filter.stateId === null ? base : base.filter((row) => row.stateId === filter.stateId);
  const countBy = (rows: OrderRow[], key: (row: OrderRow) => number) => {
    const counts = new Map<number, number>();
    for (const row of rows) counts.set(key(row), (counts.get(key(row)) ?? 0) + 1);
    return counts;
  };
  const perState = countBy(base, (row) => row.stateId);
  const perCarrier = countBy(
    searched.filter((row) => filter.stateId === null || row.stateId === filter.stateId),
    (row) => row.carrierId,
  );
  return {
    shown,
    stateCounts: states
      .filter((entry) => perState.has(entry.id))
      .map((entry) => ({ state: entry, count: perState.get(entry.id)! })),
    all: base.length,
    queueCounts: { noTracking: orders.filter(noTracking).length, unpaid: orders.filter(unpaid).length },
    carrierCounts: carriers
      .filter((carrier) => perCarrier.has(carrier.id))
      .map((carrier) => ({ carrier, count: perCarrier.get(carrier.id)! })),
  };
}

describe("the one-pass filter answers as the reference filter", () => {
  // States and carriers listed twice, a state closed, unknown ones in orders.
  const states = [...STATES, state(6, { closed: true }), STATES[2]];
  const carriers = [...CARRIERS, { id: 3, name: "Relais" }, CARRIERS[0]];
  const names = ["Élodie", "ÉLODIE", "elodie", "Paul", "Ζωή ΟΔΟΣ", "Noël", ""];
  const orders = Array.from({ length: 420 }, (_, i) =>
    order(i + 1, {
      stateId: [1, 2, 4, 5, 6, 99][i % 6],
      carrierId: [1, 2, 3, 7][i % 4],
      tracking: i % 3 === 0 ? "" : `6A${i}`,
      // Around the unpaid queue's limit, 72 h before NOW.
      date: `2026-03-11 09:${String(25 + (i % 9)).padStart(2, "0")}:0${i % 2}`,
      firstname: names[i % names.length],
      lastname: i % 5 === 0 ? "Dupont" : i % 7 === 0 ? "Mar\u0000tin" : "Martin",
      email: `c${i}@exemple.fr`,
    }),
  );
  const index = new OrderIndex(orders, states, carriers, NOW);
  const searches = ["", "  ", " DUP", "6a1", "élo", "elo", "οδος", "ref4", "7", "@exemple", "r\u0000t"];
  const filters = searches.flatMap((search) =>
    [null, 1, 4, 6, 99].flatMap((stateId) =>
      [null, 1, 3, 7].flatMap((carrierId) =>
        ([null, "noTracking", "unpaid"] as const).map((queue) => ({ search, stateId, carrierId, queue })),
      ),
    ),
  );

  test("over every combination of search, state, carrier and queue", () => {
    for (const filter of filters) {
      expect(filterOrders(index, filter), JSON.stringify(filter)).toEqual(
        referenceFilter(orders, states, carriers, filter, NOW),
      );
    }
  });

  test("without a filter the shown set is the list itself", () => {
    expect(filterOrders(index, NO_FILTER).shown).toBe(orders);
  });
});

describe("selection", () => {
  test("the header box takes 1000 selectable orders at most and skips those locked elsewhere", () => {
    const shown = Array.from({ length: 1200 }, (_, i) =>
      order(i + 1, { lockedBy: i === 0 ? "Poste 2" : i === 1 ? "Atelier" : null }),
    );
    const selected = toggleAllShown(shown, new Set(), "Atelier");
    expect(selected.size).toBe(1000);
    expect(selected.has(1)).toBe(false);
    expect(selected.has(2)).toBe(true);
    expect(allShownSelected(shown, selected, "Atelier")).toBe(false);
    expect(toggleAllShown(shown.slice(0, 10), new Set(shown.slice(1, 10).map((o) => o.id)), "Atelier").size).toBe(0);
  });

  test("a reload drops orders gone or locked elsewhere, and keeps the selection's order", () => {
    const kept = keepSelectable(new Set([1, 2, 3]), [order(1), order(2, { lockedBy: "Poste 2" })], "Atelier");
    expect([...kept]).toEqual([1]);
    expect([...keepSelectable(new Set([3, 1]), [order(1), order(2), order(3)], "Atelier")]).toEqual([3, 1]);
    expect(keepSelectable(new Set(), [order(1)], "Atelier").size).toBe(0);
  });

  test.each<[string, Array<[number, string | null]>, number[], boolean]>([
    ["nothing shown", [], [], false],
    ["only orders locked elsewhere", [[1, "Poste 2"]], [], false],
    [
      "every free order selected, the locked one not",
      [
        [1, null],
        [2, "Poste 2"],
        [3, "Atelier"],
      ],
      [1, 3],
      true,
    ],
    [
      "a free order not selected",
      [
        [1, null],
        [2, null],
      ],
      [1],
      false,
    ],
  ])("header box ticked: %s", (_name, shown, selected, ticked) => {
    const rows = shown.map(([id, lockedBy]) => order(id, { lockedBy }));
    expect(allShownSelected(rows, new Set(selected), "Atelier")).toBe(ticked);
  });

  test("the selection bar counts articles", () => {
    expect(selectionText([order(1, { items: 2 }), order(2, { items: 3 })])).toBe("2 sélectionnées · 5 articles");
    expect(selectionText([order(1)])).toBe("1 sélectionnée · 1 articles");
  });
});

describe("CSV export", () => {
  test.each([
    ["plain", "plain"],
    ["a;b", '"a;b"'],
    ['dit "oui"', '"dit ""oui"""'],
    ["ligne\r\n\r\nsuite\nfin", "ligne suite fin"],
  ])("cell %j → %j", (value, cell) => expect(flatCsvCell(value)).toBe(cell));

  test("rows in list order, CR LF after each, amounts with a comma, unknown state as its id", () => {
    const csv = ordersCsv(
      [order(7, { stateId: 99, totalPaid: "1234.5", hasInvoice: true, carrierId: 9 }), order(8, { tracking: "X;1" })],
      STATES,
      CARRIERS,
    );
    expect(csv.split("\r\n")).toEqual([
      "N°;Référence;Date;Client;E-mail;Pays;Articles;Total TTC;Paiement;Statut;Transporteur;Suivi;Facture",
      "7;REF7;2026-03-13 10:00:00;Marie Dupont;marie@example.fr;France;1;1234,50;Carte;99;;;oui",
      '8;REF8;2026-03-13 10:00:00;Marie Dupont;marie@example.fr;France;1;10,50;Carte;S2;Colissimo;"X;1";non',
      "",
    ]);
  });
});

describe("labels", () => {
  test("copy time and sync label", () => {
    // Browser zone of the tests' runner: compare against local time.
    const at = new Date(2026, 2, 14, 9, 5).getTime();
    expect(copyTimeLabel(at / 1000, null)).toBe("Données de 09:05");
    expect(copyTimeLabel(null, at)).toBe("Lu en direct à 09:05");
    expect(copyTimeLabel(null, null)).toBe("Chargement…");
    expect(syncLabel(false, { done: 1, total: 2 })).toBeNull();
    expect(syncLabel(true, null)).toBe("Synchronisation…");
    expect(syncLabel(true, { done: 1000, total: 2410 })).toBe("Copie locale… 1\u202f000 / 2\u202f410");
  });

  test.each([
    [5, 5],
    [null, 4],
    [3, 4],
  ])("shipped state with preference %o is %o", (preferred, id) => expect(shippedState(STATES, preferred)?.id).toBe(id));

  test("an apply without a written line fails with its first problem, else its stop, else the fallback", () => {
    const report = { ok: 0, conflicts: 0, errors: 1, notSent: 0, stopped: null, problems: [] as never[] };
    const result = (change: object) => ({ actionId: 1, label: "", report: { ...report, ...change } });
    expect(applyFailure(result({ problems: [{ id: 1, status: "error", message: "refusé" }] }), "non enregistré")).toBe(
      "refusé",
    );
    expect(applyFailure(result({ stopped: "arrêt" }), "non enregistré")).toBe("arrêt");
    expect(applyFailure(result({}), "non enregistré")).toBe("non enregistré");
    expect(applyFailure(result({ ok: 1 }), "non enregistré")).toBeNull();
  });
});

describe("plan and documents dialogs", () => {
  test("state alerts and button", () => {
    const preview = {
      planId: 1,
      label: "",
      changed: 0,
      emails: 0,
      excluded: 1,
      alreadyShipped: 2,
      locked: 1,
      noTracking: 1,
      lines: [],
    };
    expect(stateAlerts(preview, false)).toEqual({
      alreadyShipped: "2 commandes sont déjà expédiées : un second e-mail partirait au client.",
      locked: "1 commande verrouillée par un autre poste (picking en cours) : exclue automatiquement.",
      noTracking: "1 commande sans numéro de suivi : l'e-mail partira sans lien.",
    });
    expect(stateAlerts({ ...preview, alreadyShipped: 1 }, false).alreadyShipped).toBe(
      "1 commande est déjà expédiée : un second e-mail partirait au client.",
    );
    expect(stateAlerts(preview, true).alreadyShipped).toBeNull();
    expect(stateApplyLabel(3, "Expédié")).toBe("Passer 3 commandes en Expédié");
    expect(stateApplyLabel(0, null)).toBe("Passer 0 commande en …");
    expect(trackingApplyLabel(1, true)).toBe("Enregistrer 1 suivi et expédier");
    expect(trackingApplyLabel(2, false)).toBe("Enregistrer 2 suivis");
  });

  test("printing order: smallest location per order, orders without one last", () => {
    const line = (orderId: number, location: string) => ({ orderId, location }) as never;
    expect(
      idsByLocation([1, 2, 3, 4], [line(1, "B-2"), line(1, "A-9"), line(2, ""), line(3, "A-1"), line(4, "10-1")]),
    ).toEqual([4, 3, 1, 2]);
  });

  test("starting choices and messages", () => {
    expect(initialDocumentsChoice(0)).toMatchObject({ output: "export", scope: "period", kinds: new Set(["invoice"]) });
    expect(initialDocumentsChoice(2)).toMatchObject({
      output: "open",
      scope: "selection",
      kinds: new Set(["delivery", "invoice"]),
    });
    const refs = new Map([[4, "XKB"]]);
    expect(documentMessages("invoice", { path: "/d", files: 2, missing: [4, 9] }, "export", "selection", refs)).toEqual(
      ["Factures : 2 fichiers dans /d", "Sans facture : XKB, 9."],
    );
    expect(documentMessages("slip", { path: null, files: 0, missing: [4] }, "open", "selection", refs)).toEqual([
      "Avoirs : aucun document.",
    ]);
    expect(documentMessages("delivery", { path: "/x.pdf", files: 1, missing: [4] }, "open", "period", refs)).toEqual([
      "Bons de livraison : ouverts dans la visionneuse.",
    ]);
  });
});
