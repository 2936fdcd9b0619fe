// Running a batch action on the selected items and reporting its outcome.
import type { ReactNode } from "react";

export interface BatchRunOptions<O> {
  timeoutSeconds?: number;
  actionOptions: O;
}

export interface BatchAction<T, O = Record<string, unknown>> {
  id: string;
  label: string;
  icon?: ReactNode;
  variant?: "default" | "destructive" | "outline" | "secondary" | "ghost";
  confirmTitle: string;
  confirmDescription(count: number): string;
  confirmButtonLabel?: string;
  confirmButtonClassName?: string;
  workingLabel?: string;
  requireTimeout?: boolean;
  defaultTimeoutSeconds?: number;
  getDefaultOptions?(): O;
  renderOptions?(options: O, setOptions: (o: O) => void, id: string): ReactNode;
  onExecute(items: T[], options: BatchRunOptions<O>): Promise<PromiseSettledResult<unknown>[]>;
  getSuccessMessage?(successes: number): string;
  getPartialFailureMessage?(successes: number, failures: number): string;
  getErrorMessage?(error: unknown): string;
  onComplete?(): void;
}

export interface BatchReport {
  success(message: string): void;
  error(message: string): void;
}

/** True when the run finished (selection cleared, dialog closed); false when onExecute threw. */
export async function runBatchAction<T, O>(
  action: BatchAction<T, O>,
  items: T[],
  options: BatchRunOptions<O>,
  report: BatchReport,
): Promise<boolean> {
  let results: PromiseSettledResult<unknown>[];
  try {
    results = await action.onExecute(items, options);
  } catch (error) {
    const message = action.getErrorMessage ? action.getErrorMessage(error) : error instanceof Error ? error.message : String(error);
    report.error(message);
    return false;
  }
  const failures = results.filter((r) => r.status === "rejected").length;
  const successes = results.length - failures;
  if (failures === 0) {
    if (action.getSuccessMessage) report.success(action.getSuccessMessage(successes));
  } else if (action.getPartialFailureMessage) {
    report.error(action.getPartialFailureMessage(successes, failures));
  }
  action.onComplete?.();
  return true;
}
