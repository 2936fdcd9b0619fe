import { act, cleanup, render } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { ObjectCache } from "../../stores/app/k8s/object-cache";
import { LiveAge } from "./live-age";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

// Records as the feed brings them: the core wrote each age when it converted the object.
const viewed = (name: string, created: string, age: string) => ({
  metadata: { namespace: "a", name, uid: name, resourceVersion: "1", creationTimestamp: created },
  view: { name, age },
});

it("draws each age from its object's creation time and turns every drawn age over together each minute", () => {
  vi.useFakeTimers({ now: Date.parse("2026-01-01T10:00:30Z") });
  const cache = new ObjectCache();
  const key = { cluster: "c", kind: "Pod", namespace: "a", view: "pod" };
  cache.replace(key, [viewed("old", "2026-01-01T09:58:00Z", "<1m"), viewed("new", "2026-01-01T10:00:00Z", "<1m"), viewed("odd", "not a time", "5m")], "1");
  const [fresh, odd, old] = cache.records<{ age: string }>(key);
  const never = { age: "3h" };
  const { container } = render(
    <>
      {[fresh, old, odd, never].map((record, i) => (
        <span key={i}>
          <LiveAge record={record} />|
        </span>
      ))}
    </>,
  );
  expect(container.textContent).toBe("<1m|2m|Unknown|3h|");
  act(() => void vi.advanceTimersByTime(60_000));
  expect(container.textContent).toBe("1m|3m|Unknown|3h|");
});
