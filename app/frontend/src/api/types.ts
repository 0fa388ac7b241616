// Every JSON shape exchanged with the back end: those the back end's command
// table generates, those of the commands still pending, and the failures.
// Amounts and other exact decimals travel as strings (DecimalText) and stay
// strings until they are shown: a float would round them.

export type * from "./generated";
export type * from "./pending";
export type { AppErrorKind, AppErrorValue } from "./failures";
export type { RowRange, UpdateChannel } from "./client";
