// Campaign statuses compare UTC texts, the time line and the purge the local
// clock: run in a zone far from UTC, where the two calendars differ.

import { describe, expect, test, vi } from "vitest";

import type { CustomerRow } from "../../src/api/types";
import { defaultPeriod } from "../../src/features/customers/byProduct";
import { inView } from "../../src/features/customers/rules";
import {
  cartsTabLabel,
  isPurgeCandidate,
  localNowText,
  purgeButtonLabel,
  purgeCsv,
  purgeCsvName,
  purgeResultText,
  ruleReductionText,
  usageCsv,
  usageCsvName,
  usageEmails,
  validityDate,
  type CartRuleUsage,
} from "../../src/features/promos/cartRules";
import {
  campaignStatus,
  confirmButton,
  confirmSubtitle,
  createLabel,
  finalTtc,
  fromQuantityOf,
  initialCampaignForm,
  initialDates,
  newCampaignSubtitle,
  priceReductionText,
  promoOpOf,
  scopeNames,
  timeline,
  type Campaign,
} from "../../src/features/promos/campaigns";

// 2026-07-01 11:30 UTC is 23:30 the same day in Auckland (UTC+12 in winter);
// 2026-07-01 12:30 UTC is already 2 July 00:30 there.
const BEFORE_MIDNIGHT = Date.parse("2026-07-01T11:30:00Z");
const AFTER_MIDNIGHT = Date.parse("2026-07-01T12:30:00Z");

const campaign = (from: string | null, to: string | null, label = "Soldes"): Campaign => ({
  label,
  from: from ?? "",
  to: to ?? "",
  count: 3,
  groupIds: [0],
  countryIds: [0],
});

vi.stubEnv("TZ", "Pacific/Auckland");

describe("two clocks", () => {
  test("the zone is not UTC", () => {
    expect(new Date(AFTER_MIDNIGHT).getDate()).toBe(2);
  });

  test.each<[string, string | null, string | null, number, string]>([
    ["open on both ends", null, null, AFTER_MIDNIGHT, "active"],
    ["ended before the UTC now", null, "2026-07-01 12:00:00", AFTER_MIDNIGHT, "ended"],
    [
      "starts after the UTC now, though local midnight passed",
      "2026-07-01 23:00:00",
      null,
      AFTER_MIDNIGHT,
      "scheduled",
    ],
    ["started", "2026-07-01 00:00:00", "2026-07-31 23:59:59", BEFORE_MIDNIGHT, "active"],
  ])("status %s", (_name, from, to, now, status) => {
    expect(campaignStatus({ from, to }, now)).toBe(status);
  });

  test("buyers' period and dormant customers are counted on UTC dates", () => {
    expect(defaultPeriod(AFTER_MIDNIGHT)).toEqual({ from: "2025-12-31", to: "2026-07-01" });
    const customer = (lastOrder: string) => ({ orders: 1, lastOrder }) as CustomerRow;
    expect(inView(customer("2025-06-30 23:59:59"), "dormant", AFTER_MIDNIGHT)).toBe(true);
    expect(inView(customer("2025-07-01 00:00:00"), "dormant", AFTER_MIDNIGHT)).toBe(false);
  });

  test("the new campaign starts on the UTC date", () => {
    expect(initialCampaignForm(AFTER_MIDNIGHT).from).toBe("2026-07-01");
  });

  test("the purge judges on the local now", () => {
    const now = localNowText(new Date(AFTER_MIDNIGHT));
    expect(now).toBe("2026-07-02 00:30:00");
    expect(purgeCsvName(now)).toBe("codes-promo-perimes-2026-07-02.csv");
    // Ended a minute ago in local time, though not yet in UTC.
    expect(isPurgeCandidate({ to: "2026-07-02 00:29:00", orders: 0 }, now)).toBe(true);
    expect(isPurgeCandidate({ to: "2026-07-02 00:29:00", orders: 1 }, now)).toBe(false);
    expect(isPurgeCandidate({ to: "2026-07-02 00:30:00", orders: 0 }, now)).toBe(false);
    expect(isPurgeCandidate({ to: "0000-00-00 00:00:00", orders: 0 }, now)).toBe(false);
    expect(isPurgeCandidate({ to: "", orders: 0 }, now)).toBe(false);
  });

  test("the time line reads dates on the local calendar", () => {
    const line = timeline(
      [campaign(null, null), campaign("2026-07-02 00:00:00", "2026-07-03 00:00:00")],
      AFTER_MIDNIGHT,
    );
    // Scale: the earliest (local 2 July 00:00, before now) − 7 days … 3 July + 7 days.
    const start = new Date(2026, 5, 25, 0, 0).getTime();
    const end = new Date(2026, 6, 10, 0, 0).getTime();
    const at = (time: number) => ((time - start) / (end - start)) * 100;
    expect(line.today).toBeCloseTo(at(AFTER_MIDNIGHT), 9);
    expect(line.bars[0]).toMatchObject({ left: 0, width: 100, datesAt: "inside", status: "active" });
    expect(line.bars[1].left).toBeCloseTo(at(new Date(2026, 6, 2).getTime()), 9);
    expect(line.bars[1].datesAt).toBe("right");
  });
});

describe("campaigns", () => {
  test.each<[string, Campaign, "dates" | "copy", { from: string; to: string }]>([
    [
      "a copy follows for as long",
      campaign("2024-07-01 00:00:00", "2024-07-14 23:59:59"),
      "copy",
      { from: "2024-07-15", to: "2024-07-28" },
    ],
    [
      "across the clock change",
      campaign("2026-03-20 00:00:00", "2026-04-04 23:59:59"),
      "copy",
      { from: "2026-04-05", to: "2026-04-20" },
    ],
    [
      "without a start, six days",
      campaign(null, "2024-07-14 23:59:59"),
      "copy",
      { from: "2024-07-15", to: "2024-07-21" },
    ],
    ["without an end, its own dates", campaign("2024-07-01 00:00:00", null), "copy", { from: "2024-07-01", to: "" }],
    [
      "moving starts from its dates",
      campaign("2024-07-01 00:00:00", "2024-07-14 23:59:59"),
      "dates",
      { from: "2024-07-01", to: "2024-07-14" },
    ],
  ])("dates dialog: %s", (_name, source, mode, expected) => {
    expect(initialDates(source, mode)).toMatchObject(expected);
  });

  test("scopes, reductions and labels", () => {
    const refs = [{ id: 3, name: "Client" }];
    expect(scopeNames([0, 3], refs, "Tous clients")).toBe("Tous clients");
    expect(scopeNames([3, 7], refs, "Tous")).toBe("Client, #7");
    const price = { reduction: "0.200000", reductionType: "percentage", priceTtc: "9.99" };
    expect(priceReductionText(price)).toBe("−20 %");
    expect(finalTtc(price)).toBe(7.99);
    expect(finalTtc({ reduction: "2.005", reductionType: "amount", priceTtc: "10" })).toBe(8);
    expect(finalTtc({ ...price, priceTtc: "" })).toBeNull();
    expect(priceReductionText({ reduction: "2.5", reductionType: "amount" })).toBe("−2,50 €");
    expect(confirmSubtitle("delete", 2)).toBe("2 prix spécifiques supprimés · annulable depuis le Journal");
    expect(confirmButton("copy", 1234)).toBe("Créer 1\u202f234 prix");
    expect(createLabel(1)).toBe("Créer 1 prix spécifique");
    expect(createLabel(1001)).toBe("Créer 1\u202f001 prix spécifiques");
    expect(newCampaignSubtitle(5, " Soldes été ")).toBe("5 produits sélectionnés · Soldes été");
  });

  const form = { ...initialCampaignForm(AFTER_MIDNIGHT), campaign: " Soldes été " };
  test.each<[string, string, string | null]>([
    ["a comma is sent as a point", "12,5", "12.5"],
    ["trimmed", " 20 ", "20"],
    ["a unit clears the preview", "12,5%", null],
    ["two separators clear it", "1.2.3", null],
    ["empty clears it", "", null],
  ])("value: %s", (_name, value, sent) => {
    expect(promoOpOf({ ...form, value })?.value ?? null).toBe(sent);
  });

  test("the operation keeps the label as typed and needs one", () => {
    expect(promoOpOf({ ...form, campaign: "  " })).toBeNull();
    expect(promoOpOf(form)).toMatchObject({
      campaign: " Soldes été ",
      fromQuantity: 1,
      rounding: null,
      floorAtCost: true,
    });
    expect([fromQuantityOf("0"), fromQuantityOf("abc"), fromQuantityOf(""), fromQuantityOf("5")]).toEqual([1, 1, 1, 5]);
  });
});

describe("cart rules", () => {
  test.each<[string, { reductionPercent: string; reductionAmount: string; freeShipping: boolean }, string]>([
    ["percent", { reductionPercent: "12.50", reductionAmount: "0.00", freeShipping: false }, "−12,5 %"],
    [
      "all three",
      { reductionPercent: "10", reductionAmount: "5", freeShipping: true },
      "−10 % + −5,00 € + port offert",
    ],
    ["none", { reductionPercent: "0.00", reductionAmount: "0.00", freeShipping: false }, "—"],
  ])("reduction: %s", (_name, rule, text) => {
    expect(ruleReductionText(rule)).toBe(text);
  });

  const usage: CartRuleUsage = {
    orders: [
      {
        id: 4,
        reference: "XKBKNABJK",
        date: "2025-06-01 10:00:00",
        customerId: 1,
        customer: "Jean Dupont",
        email: "j@d.fr",
        stateId: 2,
        totalPaid: "1234.5",
        discount: "10.00",
      },
    ],
    carts: [
      {
        id: 7,
        date: "2025-06-02 10:00:00",
        customerId: 1,
        customer: "Jean Dupont",
        email: "j@d.fr",
        products: 2,
        orderId: 4,
      },
      { id: 8, date: "2025-06-03 10:00:00", customerId: null, customer: "", email: "", products: 1, orderId: null },
      {
        id: 9,
        date: "2025-06-04 10:00:00",
        customerId: 2,
        customer: "Ana; B",
        email: "a@b.fr",
        products: 1,
        orderId: 0,
      },
    ],
  };

  test("usage: e-mails, tabs and export", () => {
    expect(usageEmails(usage)).toEqual(["j@d.fr", "a@b.fr"]);
    expect(cartsTabLabel(usage)).toBe("Paniers (3, dont 2 abandonnés)");
    expect(cartsTabLabel({ orders: [], carts: usage.carts.slice(0, 1) })).toBe("Paniers (1)");
    expect(cartsTabLabel(null)).toBe("Paniers (…)");
    expect(usageCsv(usage)).toBe(
      "Type;N°;Date;Client;E-mail;Total TTC;Remise;Commande\r\n" +
        "Commande;XKBKNABJK;2025-06-01 10:00:00;Jean Dupont;j@d.fr;1234,5;10,00;XKBKNABJK\r\n" +
        "Panier;7;2025-06-02 10:00:00;Jean Dupont;j@d.fr;;;4\r\n" +
        "Panier;8;2025-06-03 10:00:00;;;;;abandonné\r\n" +
        'Panier;9;2025-06-04 10:00:00;"Ana; B";a@b.fr;;;abandonné\r\n',
    );
    expect(usageCsvName({ id: 12, code: "" })).toBe("code-12-utilisations.csv");
    expect(usageCsvName({ id: 12, code: "NOEL2024" })).toBe("code-NOEL2024-utilisations.csv");
  });

  test("purge texts", () => {
    expect(purgeButtonLabel(0)).toBe("Supprimer les périmés non utilisés…");
    expect(purgeButtonLabel(2)).toBe("Supprimer les périmés non utilisés (2)…");
    expect(validityDate("0000-00-00 00:00:00")).toBe("…");
    expect(validityDate("2024-12-31 23:59:59")).toBe("31/12/2024");
    expect(purgeCsv([{ id: 3, code: "NOEL2024", name: "Noël", to: "2024-12-31 23:59:59", carts: 1 }])).toBe(
      "Id;Code;Nom;Fin de validité;Paniers\r\n3;NOEL2024;Noël;2024-12-31 23:59:59;1\r\n",
    );
    expect(purgeResultText({ ok: 1, conflicts: 0, errors: 0 })).toBe("1 code supprimé");
    expect(purgeResultText({ ok: 2, conflicts: 2, errors: 1 })).toBe(
      "2 codes supprimés · 2 conservés (utilisé ou encore valide) · 1 en erreur (voir le Journal)",
    );
  });
});
