import type { ConnectionReport, Step } from "../../api/types";
import { isUsable, STATUS_MARKS } from "./profileForm";

interface Props {
  report: ConnectionReport | null;
  /** The test has run long enough to say so. */
  testing: boolean;
}

export function ConnectionReportCard({ report, testing }: Props) {
  return (
    <section className="card" aria-live="polite" data-testid="report">
      <div className="card-head">
        Vérification
        {report && (
          <span className={`badge ${isUsable(report) ? "b-ok" : "b-err"}`}>
            {isUsable(report) ? "Connexion utilisable" : "Échec"}
          </span>
        )}
      </div>
      {testing ? (
        <div className="muted">
          <span className="spinner" aria-hidden="true" /> Test en cours…
        </div>
      ) : report ? (
        <ConnectionSteps steps={report.steps} />
      ) : (
        <div className="muted">Lancez « Tester la connexion ».</div>
      )}
    </section>
  );
}

interface StepsProps {
  steps: Step[];
  /** The detail on the label's line after " · ", for narrower cards. */
  detailInline?: boolean;
}

/** One line per step of a connection test: its mark, label, detail and duration. */
export function ConnectionSteps({ steps, detailInline = false }: StepsProps) {
  return (
    <>
      {steps.map((step) => (
        <div className="step" key={step.id}>
          <span className={`ic ${step.status} center`} aria-hidden="true">
            {STATUS_MARKS[step.status] ?? "?"}
          </span>
          <div className="grow">
            <div className="step-label">
              {step.label}
              {detailInline && step.detail ? <span className="step-detail"> · {step.detail}</span> : null}
            </div>
            {!detailInline && step.detail ? <div className="step-detail">{step.detail}</div> : null}
          </div>
          {step.duration_ms > 0 && <span className="small muted nowrap">{step.duration_ms} ms</span>}
        </div>
      ))}
    </>
  );
}
