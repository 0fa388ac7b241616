import type { AppErrorValue } from "./types";

export { errorText } from "../errors";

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
