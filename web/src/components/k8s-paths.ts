// Links between the Kubernetes pages.

/** A detail page: the list page's route, the encoded name, then the encoded namespace. */
export function k8sDetailPath(listRoute: string, name: string, namespace: string): string {
  return `${listRoute}/${encodeURIComponent(name)}?namespace=${encodeURIComponent(namespace)}`;
}

/** A pod log or terminal link, with the pod's containers when they are given. */
export function k8sPodToolPath(route: string, pod: string, namespace: string, containers?: string[], container?: string): string {
  const query = new URLSearchParams({ pod, namespace });
  if (containers?.length) {
    query.set("containers", containers.join(","));
    query.set("container", container ?? containers[0]);
  }
  return `${route}?${query.toString()}`;
}
