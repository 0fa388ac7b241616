export { CellEditDialog, type CellEditDialogProps } from "./CellEditDialog";
export { ExtraFieldDialog, type ExtraFieldDialogProps } from "./ExtraFieldDialog";
export { FieldDialog, type FieldDialogProps } from "./FieldDialog";
export type { FieldKind } from "./fieldForm";
export { PriceDialog, type PriceDialogProps } from "./PriceDialog";
export type { ColumnTitles } from "./cellEdits";
