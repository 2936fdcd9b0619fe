import { Component, type ErrorInfo, type ReactNode } from "react";
import { isRouteErrorResponse, useRouteError } from "react-router";

interface State {
  error: Error | null;
}

/** A failure while rendering a page or the layout shows this instead of a blank window. */
export class ErrorBoundary extends Component<{ children: ReactNode; onReset?: () => void }, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: Error): State {
    return { error };
  }

  componentDidCatch(error: Error, info: ErrorInfo): void {
    console.error("[ErrorBoundary]", error, info.componentStack);
  }

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div className="flex h-screen flex-col items-center justify-center gap-3 p-8 text-center">
        <div className="text-6xl font-light">:(</div>
        <div className="text-lg font-semibold">Something went wrong</div>
        <div className="max-w-lg text-sm text-muted-foreground select-text">{error.message}</div>
        <button
          type="button"
          onClick={() => {
            this.props.onReset?.();
            this.setState({ error: null });
          }}
          className="mt-2 rounded-md bg-primary px-4 py-2 text-sm font-medium text-primary-foreground hover:bg-primary/90"
        >
          Try again
        </button>
      </div>
    );
  }
}

/**
 * The router catches failures of its routes first; hand them on to the boundary above it.
 * A path that matches no route is no failure: the window then shows nothing at all.
 */
export function RouteErrorRethrow(): null {
  const error = useRouteError();
  if (isRouteErrorResponse(error)) {
    if (error.status === 404) return null;
    throw new Error(`${error.status} ${error.statusText}`.trim());
  }
  throw error instanceof Error ? error : new Error(String(error));
}
