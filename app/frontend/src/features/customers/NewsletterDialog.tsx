/**
 * NewsletterDialog: turns the newsletter flag on or off for the chosen
 * customers, from a plan prepared on opening.
 *
 * Props: `ids`, `on`, `onClose`, `onApplied`.
 */

import { commands } from "../../api/client";
import { ApplyFlow } from "../apply/ApplyFlow";
import { useApplyFlow, useLivePreview } from "../apply/hooks";
import { newsletterSubtitle } from "./rules";

interface Props {
  ids: number[];
  on: boolean;
  onClose: () => void;
  onApplied: () => void;
}

export function NewsletterDialog({ ids, on, onClose, onApplied }: Props) {
  const flow = useApplyFlow(onApplied);
  const preview = useLivePreview(
    (op: { on: boolean }) => commands.customersNewsletterPreview(ids, op.on),
    { on },
    flow.stage.kind === "edit",
    { delayMs: 0 },
  );
  const plan = preview.value;
  return (
    <ApplyFlow
      flow={flow}
      size="small"
      title={on ? "Newsletter : activer" : "Newsletter : désactiver"}
      subtitle={newsletterSubtitle(plan)}
      preview={
        preview.error && (
          <div className="alert err" role="alert">
            {preview.error}
          </div>
        )
      }
      note={null}
      planId={preview.current && plan ? plan.planId : null}
      changes={plan?.changed ?? 0}
      typedConfirmation={false}
      applyLabel={plan?.label ?? "…"}
      onClose={onClose}
    />
  );
}
