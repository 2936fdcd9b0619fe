// The Job a trigger builds from a cron job as the server sent it.
#include "commands/k8s/cron_job.hpp"

#include <gtest/gtest.h>

namespace cron_job_trigger_cases {

using util::Json;

TEST(ManualJob, AnExactCopyOfTheTemplatesSpecAndOnlyANameAndNamespace) {
  const auto now = util::Instant(std::chrono::seconds(1714556400) + std::chrono::milliseconds(999));
  auto cron_job = util::parse_json(R"({"apiVersion":"batch/v1","kind":"CronJob",
      "metadata":{"name":"backup","namespace":"ops","uid":"u1","labels":{"team":"a"}},
      "spec":{"schedule":"0 3 * * *","suspend":true,"jobTemplate":{
        "metadata":{"labels":{"from":"template"},"annotations":{"a":"b"}},
        "spec":{"ttlSecondsAfterFinished":100,"backoffLimit":2,"parallelism":3,"completionMode":"NonIndexed",
                "template":{"metadata":{"labels":{"app":"backup"}},
                            "spec":{"restartPolicy":"Never","containers":[{"name":"a","image":"x:1","args":["1"]},{"name":"b","image":"y:2"}]}}}}}})");
  auto job = commands::k8s::manual_job(cron_job, "ops", "backup", now);
  ASSERT_TRUE(job);
  // The seconds since 1970, the fraction dropped; the template's own metadata, the owner and the status are not there.
  EXPECT_EQ(*job, Json({{"apiVersion", "batch/v1"},
                        {"kind", "Job"},
                        {"metadata", {{"name", "backup-manual-1714556400"}, {"namespace", "ops"}}},
                        {"spec", cron_job["spec"]["jobTemplate"]["spec"]}}));
  EXPECT_EQ(util::dump_json((*job)["spec"]), util::dump_json(cron_job["spec"]["jobTemplate"]["spec"]));

  // Nothing to make the Job of.
  for (const char* text : {R"({})", R"({"spec":null})", R"({"spec":{"schedule":"* * * * *"}})",
                           R"({"spec":{"jobTemplate":{"metadata":{}}}})", R"({"spec":{"jobTemplate":{"spec":null}}})"})
    EXPECT_FALSE(commands::k8s::manual_job(util::parse_json(text), "ops", "backup", now)) << text;
  // The name is neither shortened nor checked: the server judges it.
  auto long_name = std::string(60, 'x');
  EXPECT_EQ((*commands::k8s::manual_job(cron_job, "ops", long_name, now))["metadata"]["name"], long_name + "-manual-1714556400");
}

}  // namespace cron_job_trigger_cases
