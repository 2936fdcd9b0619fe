import { describe, expect, it } from "vitest";
import { awsParts, awsUrl, splitPushTag } from "./registry-rules";

describe("splitPushTag", () => {
  it.each([
    ["127.0.0.1:5000/team/app:v2", { image: "127.0.0.1:5000/team/app", tag: "v2" }],
    ["app", { image: "app" }],
    ["app:", { image: "app", tag: "" }],
    // A port's colon is no tag: the whole reference goes without one.
    ["127.0.0.1:5000/team/app", { image: "127.0.0.1:5000/team/app" }],
    [":v1", { image: ":v1" }],
    ["", { image: "" }],
  ])("%s", (text, expected) => expect(splitPushTag(text)).toEqual(expected));
});

describe("AWS addresses", () => {
  it("are made from account and region, and read back", () => {
    const url = awsUrl("123456789012", "us-east-1");
    expect(url).toBe("https://123456789012.dkr.ecr.us-east-1.amazonaws.com");
    expect(awsParts(url)).toEqual({ account: "123456789012", region: "us-east-1" });
  });
  it("stay empty until both parts are given", () => {
    expect(awsUrl("123456789012", "")).toBe("");
    expect(awsUrl("", "eu-west-1")).toBe("");
    expect(awsParts("")).toEqual({ account: "", region: "" });
  });
});
