// The course commands of the main window: new, edit and delete a course, and
// the settings form with the two folder settings.
#pragma once

void DoNewCourse();
void DoEditCourse();
void DoDeleteCourse();
void DoSettings();
