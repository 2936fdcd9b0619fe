import { describe, expect, it } from "vitest";
import { DOCKER_HUB_INDEX, registryPart, registryTarget, urlHost } from "./registry-reference";

describe("the registry an image reference names", () => {
  it.each([
    ["nginx", ""],
    ["library/nginx:1.25", ""],
    ["team/app", ""],
    ["localhost/app", "localhost"],
    ["localhost:5000/app:dev", "localhost:5000"],
    ["registry.example.com/team/app", "registry.example.com"],
    ["10.0.0.5:5000/app", "10.0.0.5:5000"],
    // The digest never counts, even when it holds a "/" or ".".
    ["app@sha256:ab/cd.ef", ""],
    ["ghcr.io/org/app@sha256:abc", "ghcr.io"],
  ])("%s is served by %j", (reference, part) => expect(registryPart(reference)).toBe(part));

  it.each([
    ["", "dockerhub", DOCKER_HUB_INDEX],
    ["docker.io", "dockerhub", DOCKER_HUB_INDEX],
    ["index.docker.io", "dockerhub", DOCKER_HUB_INDEX],
    ["registry-1.docker.io", "dockerhub", DOCKER_HUB_INDEX],
    ["ghcr.io", "ghcr", "https://ghcr.io"],
    ["quay.io", "quay", "https://quay.io"],
    ["registry.gitlab.com", "gitlab_cr", "https://registry.gitlab.com"],
    ["myteam.azurecr.io", "azure_cr", "https://myteam.azurecr.io"],
    ["123456789012.dkr.ecr.eu-west-1.amazonaws.com", "aws_ecr", "https://123456789012.dkr.ecr.eu-west-1.amazonaws.com"],
    // Too few labels, or the wrong ones, is no ECR host.
    ["dkr.ecr.eu-west-1.amazonaws.com", "custom", "https://dkr.ecr.eu-west-1.amazonaws.com"],
    ["123.ecr.dkr.eu-west-1.amazonaws.com", "custom", "https://123.ecr.dkr.eu-west-1.amazonaws.com"],
    ["azurecr.io", "custom", "https://azurecr.io"],
    ["gitlab.com", "custom", "https://gitlab.com"],
    ["localhost:5000", "custom", "https://localhost:5000"],
  ])("%j is of type %s at %s", (part, type, serveraddress) => expect(registryTarget(part)).toEqual({ type, serveraddress }));

  it.each([
    ["https://registry.example.com:5000/v2/", "registry.example.com:5000"],
    ["http://LOCALHOST:5000", "localhost:5000"],
    ["registry.example.com", "registry.example.com"],
    ["  https://a.example  ", "a.example"],
  ])("the stored URL %j names the host %s", (url, host) => expect(urlHost(url)).toBe(host));
});
