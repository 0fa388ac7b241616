// Mounts the bulk dialogs on their own, without the workspace, for the
// browser tests: one button per dialog, a count of applies and undos.

import "../../../src/fonts";
import "../../../src/style.css";

import { StrictMode, useState } from "react";
import { createRoot } from "react-dom/client";

import { CellEditDialog, ExtraFieldDialog, FieldDialog, PriceDialog } from "../../../src/features/apply/dialogs";
import { CategoryDialog } from "../../../src/features/categories/CategoryDialog";
import { DuplicateDialog } from "../../../src/features/categories/DuplicateDialog";
import { TextsDialog } from "../../../src/features/categories/TextsDialog";
import { NewCampaignDialog } from "../../../src/features/promos/NewCampaignDialog";
import { DocumentsDialog } from "../../../src/features/orders/DocumentsDialog";
import { CombosDialog } from "../../../src/features/combinations/CombosDialog";
import { GenerateDialog } from "../../../src/features/combinations/GenerateDialog";
import { ProductCard } from "../../../src/features/product/ProductCard";
import ordersList from "../fixtures/orders_list.json";

type Open =
  | "price"
  | "active"
  | "stock"
  | "value"
  | "extra"
  | "cells"
  | "categories"
  | "texts"
  | "duplicate"
  | "copy"
  | "promo"
  | "combinations"
  | "combos"
  | "product"
  | "documents"
  | null;

const IDS = [101, 102, 103];
// The demo shop's products of the recorded category, texts, duplication,
// extra-field and cell answers; the product card opens on product 1.
const DEMO_IDS = [2, 3];
// The demo shop's products of the recorded campaign preview, an unknown one among them.
const PROMO_IDS = [1, 2, 5, 42, 55];
// The demo shop's T-shirt (with combinations) and mug (without), of the recorded combination answers.
const COMBO_IDS = [1, 2];
// The demo shop's recorded orders, all selected for the documents dialog.
const ORDERS = ordersList.items;

function Harness() {
  const [open, setOpen] = useState<Open>(null);
  const [applied, setApplied] = useState(0);
  const [asked, setAsked] = useState("");
  const close = () => setOpen(null);
  const onApplied = () => setApplied((count) => count + 1);
  return (
    <div style={{ padding: 20, display: "flex", gap: 8 }}>
      {(
        [
          "price",
          "active",
          "stock",
          "value",
          "extra",
          "cells",
          "categories",
          "texts",
          "duplicate",
          "copy",
          "promo",
          "combinations",
          "combos",
          "product",
          "documents",
        ] as const
      ).map((name) => (
        <button key={name} type="button" className="btn sm" data-open={name} onClick={() => setOpen(name)}>
          {name}
        </button>
      ))}
      <span data-testid="applied">{applied}</span>
      <span data-testid="asked">{asked}</span>
      {open === "price" && <PriceDialog ids={IDS} onClose={close} onApplied={onApplied} />}
      {(open === "active" || open === "stock" || open === "value") && (
        <FieldDialog kind={open} ids={IDS} onClose={close} onApplied={onApplied} />
      )}
      {open === "categories" && <CategoryDialog ids={DEMO_IDS} onClose={close} onApplied={onApplied} />}
      {open === "texts" && <TextsDialog ids={DEMO_IDS} onClose={close} onApplied={onApplied} />}
      {(open === "duplicate" || open === "copy") && (
        <DuplicateDialog
          form={open === "duplicate" ? "duplicate" : "copyImages"}
          ids={DEMO_IDS}
          profileId="boutique-demo"
          onClose={close}
          onApplied={onApplied}
        />
      )}
      {open === "promo" && <NewCampaignDialog ids={PROMO_IDS} onClose={close} onApplied={onApplied} />}
      {open === "combinations" && <GenerateDialog productId={COMBO_IDS[0]} onClose={close} onApplied={onApplied} />}
      {open === "combos" && <CombosDialog ids={COMBO_IDS} onClose={close} onApplied={onApplied} />}
      {open === "extra" && <ExtraFieldDialog ids={DEMO_IDS} onClose={close} onApplied={onApplied} />}
      {open === "product" && (
        <ProductCard
          productId={1}
          revision={0}
          profileId="boutique-demo"
          onClose={close}
          onChanged={onApplied}
          onOpenDialog={setAsked}
        />
      )}
      {open === "documents" && <DocumentsDialog orders={ORDERS} onClose={close} />}
      {open === "cells" && (
        <CellEditDialog
          title="Coller dans « Prix HT »"
          edits={[
            { id: 2, column: "price", value: "12,60" },
            { id: 3, column: "price", value: "abc" },
          ]}
          columnTitles={{ price: "Prix HT" }}
          onClose={close}
          onApplied={onApplied}
        />
      )}
    </div>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Harness />
  </StrictMode>,
);
