import type { ConnectionKind, Requirements } from "../../api/types";

interface Props {
  kind: ConnectionKind;
  requirements: Requirements | null;
}

// What the key or the OAuth client must be allowed to do on the shop.
export function RequirementsCard({ kind, requirements }: Props) {
  if (kind === "webservice") {
    return (
      <section className="card perms">
        <div className="card-head">Permissions de la clé</div>
        <table className="t">
          <tbody>
            {(requirements?.webservice ?? []).map(([resource, methods]) => (
              <tr key={resource}>
                <td className="mono">{resource}</td>
                <td className="mono">{methods.map((method) => method.toUpperCase()).join(" · ")}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </section>
    );
  }
  const scopes = requirements?.scopes ?? [];
  return (
    <section className="card scopes">
      <div className="card-head">
        <span className="grow">Scopes à cocher</span>
        <button
          type="button"
          className="btn sm"
          disabled={scopes.length === 0}
          onClick={() => {
            // A refused clipboard leaves the scopes readable on screen.
            navigator.clipboard?.writeText(scopes.join(" ")).catch(() => {});
          }}
        >
          Copier
        </button>
      </div>
      <div className="mono small">{scopes.join(" · ")}</div>
    </section>
  );
}
