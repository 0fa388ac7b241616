// The product's mark beside the name "Vardelle"; decoration only.
export function Mark({ size = 28 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 64 64" aria-hidden="true" focusable="false">
      <circle cx="32" cy="32" r="22" fill="none" stroke="currentColor" strokeWidth="11" />
      <circle cx="32" cy="10" r="7" fill="#e39a12" />
    </svg>
  );
}

export function Brand() {
  return (
    <div className="brand">
      <span className="logo">
        <Mark size={20} />
      </span>
      <span className="brand-name">Vardelle</span>
    </div>
  );
}
