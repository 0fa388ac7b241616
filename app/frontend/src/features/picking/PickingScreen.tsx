/**
 * Picking over the workspace: a start screen that proposes orders and takes a
 * workstation lock on each, then the picking screen (consolidated pick list,
 * scans, parcel control, shipment) that releases the locks on leaving.
 *
 * Props: `profileId` (thumbnails), `prepareStateId`, `shippedStateId`, `onExit`.
 */

import "./picking.css";

import { useState } from "react";

import type { OrderLine, OrderRow, OrdersList } from "../../api/types";
import { PickingSession } from "./PickingSession";
import { StartScreen } from "./StartScreen";

export interface Session {
  orders: OrderRow[];
  lines: OrderLine[];
  list: OrdersList;
}

interface Props {
  profileId: string;
  prepareStateId: number | null;
  shippedStateId: number | null;
  onExit: () => void;
}

export function PickingScreen({ profileId, prepareStateId, shippedStateId, onExit }: Props) {
  const [session, setSession] = useState<Session | null>(null);
  return (
    <div className="picking" role="dialog" aria-label="Picking">
      {session === null ? (
        <StartScreen prepareStateId={prepareStateId} onStart={setSession} onExit={onExit} />
      ) : (
        <PickingSession session={session} profileId={profileId} shippedStateId={shippedStateId} onExit={onExit} />
      )}
    </div>
  );
}
