#pragma once

#include "printjob.h"

#include <QTest>

#include <optional>

// What a print job has answered, for the tests that run one.
struct JobAnswers {
  int count = 0;
  std::optional<QString> failure;

  void listenTo(output::PrintJob& job) {
    QObject::connect(&job, &output::PrintJob::finished, &job, [this](const std::optional<QString>& answer) {
      ++count;
      failure = answer;
    });
  }
};

// Starts the job and lets the event loop turn until it has answered, at
// most timeoutMs. False also when it answered before start() returned: that
// answer would run into the caller of start().
[[nodiscard]] inline bool runToEnd(output::PrintJob& job, JobAnswers& answers, int timeoutMs = 30000) {
  answers.listenTo(job);
  job.start();
  if (answers.count != 0)
    return false;
  return QTest::qWaitFor([&answers] { return answers.count > 0; }, timeoutMs);
}
