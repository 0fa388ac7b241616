// CSV exports of the catalogue: products of the live query with the shown
// columns, thumbnails aside. A failure shows in the workspace's error banner.

import { useCallback, type MutableRefObject } from "react";

import type { CommandClient } from "../../api/client";
import { errorText } from "../../errors";
import type { LiveQuery } from "./useGridQuery";

/** Exports the products `ids` of the live query, or all of its products for no ids. */
export function useExport(
  client: CommandClient,
  live: MutableRefObject<LiveQuery>,
  shownIds: readonly string[],
  onError: (text: string) => void,
) {
  return useCallback(
    (ids: number[]) => {
      const columns = shownIds.filter((id) => id !== "imageId");
      client.catalogExport(live.current.query, ids, columns).catch((failure: unknown) => onError(errorText(failure)));
    },
    [client, live, shownIds, onError],
  );
}
