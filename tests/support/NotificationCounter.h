#pragma once

#include "model/AnnotationModel.h"

/** Counts the annotation document's notifications while it lives. */
struct NotificationCounter  : AnnotationModel::Listener
{
    explicit NotificationCounter (AnnotationModel& m) : model (m) { model.addListener (this); }
    ~NotificationCounter() override { model.removeListener (this); }
    void annotationsChanged() override { ++count; }

    AnnotationModel& model;
    int count = 0;
};
