import type { CatalogInfo } from "../../api/types";
import { formatInteger } from "../../format";
import { Brand } from "../../ui/Mark";
import type { CapabilityCheck } from "../../shop/capabilities";
import { NAV_SECTIONS, type NavEntry, type Screen } from "./screens";

interface Props {
  info: CatalogInfo | null;
  screen: Screen;
  capabilities: CapabilityCheck;
  appVersion: string | null;
  onNavigate: (target: NavEntry["target"]) => void;
  onSwitchShop: () => void;
}

export function SideNav({ info, screen, capabilities, appVersion, onNavigate, onSwitchShop }: Props) {
  return (
    <nav className="side" aria-label="Navigation">
      <Brand />
      <button type="button" className="shop-switch" title="Changer de boutique" onClick={onSwitchShop}>
        <span className="dot" aria-hidden="true" />
        <span className="shop-name" data-testid="shop-name">
          {info?.name ?? "…"}
        </span>
        <span className="cnt" aria-hidden="true">
          ⇄
        </span>
      </button>
      {NAV_SECTIONS.map((section) => (
        <div key={section.title}>
          <div className="sec">{section.title}</div>
          {section.entries.map((entry) => {
            const available = entry.capability === undefined || capabilities.has(entry.capability);
            const current = entry.target === screen;
            return (
              <a
                key={entry.anchor}
                href={entry.anchor}
                className={`nav${current ? " on" : ""}${available ? "" : " off"}`}
                aria-current={current ? "page" : undefined}
                aria-disabled={available ? undefined : true}
                title={available ? undefined : capabilities.tooltip}
                onClick={(event) => {
                  // The anchors name the screens; the page keeps one document.
                  event.preventDefault();
                  if (available) onNavigate(entry.target);
                }}
              >
                {entry.label}
                {entry.target === "grid" && info && <span className="cnt">{formatInteger(info.count)}</span>}
              </a>
            );
          })}
        </div>
      ))}
      <div className="side-foot small">
        {info?.station || "Poste"} · v{appVersion ?? "…"}
      </div>
    </nav>
  );
}
