// The screens of the workspace that this version does not have yet.
export function ComingSoon({ title }: { title: string }) {
  return (
    <div style={{ padding: 20 }}>
      <div className="empty" data-testid="coming-soon">
        {title} : bientôt disponible.
      </div>
    </div>
  );
}
