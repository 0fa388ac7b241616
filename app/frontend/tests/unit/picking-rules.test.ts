import { describe, expect, test } from "vitest";

import type { OrderLine, OrderRow } from "../../src/api/types";
import {
  candidates,
  initialStates,
  isAvailable,
  linesByOrder,
  lockedNotice,
  nextOrder,
  orderStatus,
  parseLimit,
  pickLines,
  scanPack,
  scanPick,
} from "../../src/features/picking/rules";

const order = (id: number, change: Partial<OrderRow> = {}) =>
  ({
    id,
    reference: `R${id}`,
    stateId: 2,
    lockedBy: null,
    firstname: "A",
    lastname: "B",
    items: 1,
    ...change,
  }) as OrderRow;
const line = (orderId: number, productId: number, change: Partial<OrderLine> = {}) =>
  ({
    orderId,
    productId,
    attributeId: 0,
    name: `P${productId}`,
    reference: `REF${productId}`,
    ean13: "",
    location: "",
    quantity: 1,
    stock: 5,
    imageId: 0,
    unitPrice: "1",
    ...change,
  }) as OrderLine;

describe("start screen", () => {
  test("a limit of 12 with 3 orders held elsewhere proposes 15 and ticks 12", () => {
    const orders = Array.from({ length: 20 }, (_, i) =>
      order(i + 1, { lockedBy: i < 3 ? "Poste 2" : i === 3 ? "Atelier" : null }),
    );
    const proposed = candidates(orders, [2], 12, true, "Atelier");
    expect(proposed).toHaveLength(15);
    const free = proposed.filter((o) => isAvailable(o, "Atelier", false, new Map()));
    expect(free.slice(0, 12)).toHaveLength(12);
    expect(candidates(orders, [2], 2, false, "Atelier").map((o) => o.id)).toEqual([20, 19, 18, 17, 16]);
  });

  test("incomplete orders are excluded on demand", () => {
    const lines = linesByOrder([line(1, 1, { stock: -1 })]);
    expect(isAvailable(order(1), "", true, lines)).toBe(false);
    expect(isAvailable(order(1), "", false, lines)).toBe(true);
  });

  test.each([
    ["12", 12],
    ["0", 1],
    ["-3", 1],
    ["abc", 1],
    ["", 1],
    ["4.7", 4],
  ])("limit %j is %i", (text, limit) => expect(parseLimit(text)).toBe(limit));

  test("initial states and notices", () => {
    const states = [
      { id: 1, paid: false, shipped: false },
      { id: 2, paid: true, shipped: false },
    ] as never;
    expect(initialStates(states, 1)).toEqual([1]);
    expect(initialStates(states, 9)).toEqual([2]);
    expect(initialStates([], null)).toEqual([]);
    expect(lockedNotice(1)).toBe("1 commande verrouillée par un autre poste n'est pas proposée.");
    expect(lockedNotice(2)).toBe("2 commandes verrouillées par un autre poste ne sont pas proposées.");
  });
});

describe("pick list and scans", () => {
  const session = [
    line(1, 10, { location: "B-01", ean13: "3760000000011", quantity: 2 }),
    line(2, 10, { location: "B-01", ean13: "3760000000011", quantity: 1 }),
    line(2, 20, { location: "", reference: "Mug-Bleu" }),
    line(1, 30, { location: "A-02" }),
  ];

  test("one line per article, summed, in location order with the unlocated last", () => {
    expect(pickLines(session).map((l) => [l.location, l.qty, l.orders])).toEqual([
      ["A-02", 1, 1],
      ["B-01", 3, 2],
      ["", 1, 1],
    ]);
  });

  test.each([
    ["3760000000011", true, "P10", "B-01 · 1 / 3"],
    ["mug-bleu", true, "P20", "sans emplacement · 1 / 1"],
    ["inconnu", false, "Article hors sélection", "inconnu — aucune commande de la session ne l'attend"],
  ])("scan %j", (code, ok, title, detail) => {
    expect(scanPick(pickLines(session), code).feedback).toEqual({ ok, title, detail });
  });

  test("an article fully taken says so; an empty EAN13 never matches", () => {
    let lines = pickLines(session);
    lines = scanPick(lines, "MUG-BLEU").lines;
    expect(scanPick(lines, "Mug-Bleu").feedback).toEqual({
      ok: false,
      title: "Déjà toutes prises",
      detail: "Mug-Bleu · P20 — 1 / 1",
    });
    expect(scanPick(lines, "").feedback.title).toBe("Article hors sélection");
  });

  test("parcel control counts only the current order's lines", () => {
    const lines = session.filter((l) => l.orderId === 1);
    const other = scanPack({}, order(1), lines, "mug-bleu");
    expect(other.feedback).toEqual({
      ok: false,
      title: "Pas dans ce colis",
      detail: "mug-bleu — n'appartient pas à R1",
    });
    expect(other.packed).toEqual({});
    const once = scanPack({}, order(1), lines, "REF30");
    expect(once.feedback).toEqual({ ok: true, title: "P30", detail: "R1 · 1 / 1" });
    expect(scanPack(once.packed, order(1), lines, "REF30").feedback.title).toBe("Déjà dans le colis");
  });

  test.each([
    [{ shipped: true, packed: true, current: true, control: true }, "Expédiée"],
    [{ shipped: false, packed: true, current: false, control: true }, "Colisée"],
    [{ shipped: false, packed: false, current: true, control: true }, "En contrôle"],
    [{ shipped: false, packed: false, current: false, control: true }, "Articles prêts"],
    [{ shipped: false, packed: false, current: true, control: false }, "À prendre"],
  ])("status %o is %s", (input, status) => expect(orderStatus(input)).toBe(status));

  test("the next order after a shipment skips shipped ones", () => {
    expect(nextOrder([1, 2, 3], 1, new Set([1, 2]))).toBe(3);
    expect(nextOrder([1, 2], 2, new Set([1, 2]))).toBe(2);
  });
});
