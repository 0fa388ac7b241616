/**
 * The "Prix & promos" screen: specific-price campaigns, shown first, and the
 * shop's discount codes.
 *
 * Props: `profileId`, `shippedStateId` (the cards'), `onNewCampaign` (the
 * workspace shows the catalogue, where a campaign starts from a selection).
 */

import "./promos.css";

import { useState } from "react";

import { CampaignsTab } from "./CampaignsTab";
import { CartRulesTab } from "./CartRulesTab";

interface Props {
  profileId: string;
  shippedStateId: number | null;
  onNewCampaign: () => void;
}

export function PromosScreen({ profileId, shippedStateId, onNewCampaign }: Props) {
  const [tab, setTab] = useState<"campaigns" | "codes">("campaigns");
  return (
    <div className="promos">
      <div className="seg-mini" role="tablist" aria-label="Prix et promos">
        <button
          type="button"
          role="tab"
          aria-selected={tab === "campaigns"}
          className={tab === "campaigns" ? "on" : undefined}
          onClick={() => setTab("campaigns")}
        >
          Campagnes (prix spécifiques)
        </button>
        <button
          type="button"
          role="tab"
          aria-selected={tab === "codes"}
          className={tab === "codes" ? "on" : undefined}
          onClick={() => setTab("codes")}
        >
          Codes promo
        </button>
      </div>
      {tab === "campaigns" ? (
        <CampaignsTab onNewCampaign={onNewCampaign} />
      ) : (
        <CartRulesTab profileId={profileId} shippedStateId={shippedStateId} />
      )}
    </div>
  );
}
