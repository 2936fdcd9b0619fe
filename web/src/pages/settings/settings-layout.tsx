// The settings page's building blocks: a section is a heading over bordered cards,
// a row is one control with its label and description.
import type { ReactNode } from "react";
import { Label, RadioGroupItem } from "../../components/ui/inputs";
import { cn } from "../../lib/utils";

export function SettingsSection({ title, description, children, id }: { title: string; description?: string; children: ReactNode; id?: string }) {
  return (
    <section className="space-y-3" aria-labelledby={id}>
      <div>
        <h2 id={id} className="text-base font-semibold">
          {title}
        </h2>
        {description && <p className="mt-0.5 text-sm text-muted-foreground">{description}</p>}
      </div>
      {children}
    </section>
  );
}

export function SettingsCard({ children, className }: { children: ReactNode; className?: string }) {
  return <div className={cn("space-y-4 rounded-xl border bg-card p-4 shadow-sm", className)}>{children}</div>;
}

export function SettingsRow({ label, description, children, htmlFor }: { label: string; description?: string; children: ReactNode; htmlFor?: string }) {
  return (
    <div className="flex items-center justify-between gap-4">
      <div className="min-w-0">
        <label htmlFor={htmlFor} className="text-sm font-medium">
          {label}
        </label>
        {description && <p className="text-sm text-muted-foreground">{description}</p>}
      </div>
      {children}
    </div>
  );
}

/** One radio choice with its clickable label. */
export function Choice({ id, value, children }: { id: string; value: string; children: ReactNode }) {
  return (
    <div className="flex items-center gap-2">
      <RadioGroupItem id={id} value={value} />
      <Label htmlFor={id} className="font-normal">
        {children}
      </Label>
    </div>
  );
}
