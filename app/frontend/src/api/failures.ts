export { errorText } from "../errors";

export type AppErrorKind = "Network" | "Auth" | "Conflict" | "Validation" | "ModuleOutdated" | "Server";

/** A command failure raised by a command body; other failures are plain texts. */
export type AppErrorValue =
  | { kind: "Network" | "Auth" | "Validation" | "Server"; detail: string }
  | { kind: "Conflict"; detail: number }
  | { kind: "ModuleOutdated"; detail: { required: string; installed: string } };

/** True for a failure raised by a command body, as opposed to a text from the window or the page. */
export function isAppError(failure: unknown): failure is AppErrorValue {
  return (
    failure !== null &&
    typeof failure === "object" &&
    "kind" in failure &&
    "detail" in failure &&
    typeof (failure as { kind: unknown }).kind === "string"
  );
}
