import { useState } from "react";

import { formatMoney } from "../../format";
import { CHART, barPath, chartBars, chartScale, scaleLabel, type ChartPoint } from "./rules";

/** Revenue bars by day or month, with two guide lines and a tip on hover. */
export function SalesChart({ points }: { points: ChartPoint[] }) {
  const [hover, setHover] = useState<number | null>(null);
  const base = CHART.plot;
  const bars = chartBars(points);
  const max = chartScale(points);
  return (
    <svg
      className="sales-chart"
      role="img"
      aria-label="Chiffre d'affaires TTC par période"
      viewBox={`0 0 ${CHART.width} ${CHART.plot + CHART.labels}`}
      onMouseLeave={() => setHover(null)}
    >
      {points.length > 0 &&
        [0.5, 1].map((fraction) => (
          <g key={fraction} className="guide">
            <line
              x1={CHART.left}
              x2={CHART.width}
              y1={base - CHART.barMax * fraction}
              y2={base - CHART.barMax * fraction}
            />
            <text x={0} y={base - CHART.barMax * fraction + 4}>
              {scaleLabel(max, fraction)}
            </text>
          </g>
        ))}
      {bars.map((bar, index) => (
        <g key={points[index].key} onMouseEnter={() => setHover(index)}>
          <rect className="slot" x={bar.slotX} y={0} width={bar.slotWidth} height={base} />
          {points[index].revenue > 0 && <path className={hover === index ? "bar on" : "bar"} d={barPath(bar, base)} />}
          {bar.labelled && (
            <text className="xlabel" x={bar.centre} y={base + 14} textAnchor="middle">
              {points[index].label}
            </text>
          )}
        </g>
      ))}
      {hover !== null && bars[hover] && (
        <text
          className="tip"
          x={bars[hover].centre}
          y={Math.max(12, base - bars[hover].height - 6)}
          textAnchor="middle"
        >
          {`${points[hover].label} · ${formatMoney(points[hover].revenue)} €`}
        </text>
      )}
    </svg>
  );
}
